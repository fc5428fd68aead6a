#pragma once
// The DXtrade stream: one thread that reads the WebSocket for the rest of the
// connection and sends every update to the front end.

#include <memory>
#include <optional>

#include "broker.hpp"
#include "broker_update.hpp"
#include "dxtrade/connect_timing.hpp"
#include "dxtrade/detail/http_session.hpp"
#include "dxtrade/detail/stream_control.hpp"
#include "dxtrade/stream/frames.hpp"
#include "log_sink.hpp"
#include "net/ws.hpp"
#include "util/channel.hpp"

namespace ostrelin::dxtrade {

struct DxReaderContext {
    net::WsClient socket;
    Sender<BrokerUpdate> sender;
    // Kept for the connection's life; the reader keeps its paper flags up to date.
    std::optional<DxHttpSession> session;
    LogSink* log = &stderr_sink();
    // Goes on from where the replay left it.
    WsFrameReader frames{net::kMessageLimit};
};

// Reads until the server closes, the connection fails, a send finds the
// receiver gone, a message over the limit comes (the last update is a Notice
// saying so) or a stop comes; a Tick after every read time-out of silence.
void dx_ws_reader_thread(DxReaderContext context);

class DxStreamStarter {
public:
    // control is shared with the broker, whose disconnect stops the reader.
    DxStreamStarter(net::WsClient socket, DxHttpSession session, DxTiming timing = {},
                    LogSink& log = stderr_sink(),
                    std::shared_ptr<StreamControl> control = std::make_shared<StreamControl>(),
                    WsFrameReader frames = WsFrameReader(net::kMessageLimit))
        : socket_(std::move(socket)),
          session_(std::move(session)),
          timing_(timing),
          log_(&log),
          control_(std::move(control)),
          frames_(std::move(frames)) {}

    // Starts the reader thread; the error tells why none could be started.
    Result<StreamStart> operator()();

private:
    net::WsClient socket_;
    DxHttpSession session_;
    DxTiming timing_;
    LogSink* log_;
    std::shared_ptr<StreamControl> control_;
    WsFrameReader frames_;
};

// Hands the socket, with the stream read time-out and control's stop, to a new
// reader thread that control then holds; fails when no thread can be started.
Result<StreamStart> start_dx_stream(
    net::WsClient socket, DxHttpSession session, const DxTiming& timing = {},
    LogSink& log = stderr_sink(),
    const std::shared_ptr<StreamControl>& control = std::make_shared<StreamControl>(),
    WsFrameReader frames = WsFrameReader(net::kMessageLimit));

}  // namespace ostrelin::dxtrade
