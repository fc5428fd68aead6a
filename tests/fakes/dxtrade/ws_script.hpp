#pragma once
// What the fake server does on one WebSocket connection, step by step.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fakes/dxtrade/ws_peer.hpp"

namespace ostrelin::fake {

struct WsStep {
    enum class Kind {
        Text,       // send data as one text message
        Ping,       // send a ping with data as payload
        Close,      // send a Close frame and wait for the answer; the script ends
        CloseHold,  // send a Close frame, keep TCP open until the client ends it; the script ends
        Drop,       // shut the TCP connection without a Close; the script ends
        Pause,      // wait `pause`
        Await,      // read one message or control frame of the client and record it
        Live,       // push queued frames, and a tick frame every `pause` in silence
    };
    Kind kind;
    std::string data;
    std::chrono::milliseconds pause{0};

    static WsStep text(std::string frame) { return {Kind::Text, std::move(frame)}; }
    static WsStep ping(std::string payload) { return {Kind::Ping, std::move(payload)}; }
    static WsStep close() { return {Kind::Close, {}}; }
    static WsStep close_and_hold() { return {Kind::CloseHold, {}}; }
    static WsStep drop() { return {Kind::Drop, {}}; }
    static WsStep wait(std::chrono::milliseconds pause) { return {Kind::Pause, {}, pause}; }
    static WsStep await_client() { return {Kind::Await, {}}; }
    static WsStep live(std::chrono::milliseconds tick) { return {Kind::Live, {}, tick}; }
};

// A script that ends without Close, Drop or Live goes on recording what the
// client sends until the connection ends.
using WsScript = std::vector<WsStep>;

}  // namespace ostrelin::fake
