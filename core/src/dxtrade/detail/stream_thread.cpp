#include "dxtrade/detail/stream_thread.hpp"

#include <fmt/format.h>

#include "dxtrade/detail/ws_connect.hpp"
#include "dxtrade/stream/expand.hpp"
#include "dxtrade/stream/frames.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

namespace {

// Sends every update of the message's events in order; false once the
// receiver is gone. The paper flags the broker checks follow ACCOUNTS.
bool forward_frame(const std::string& text, const Sender<BrokerUpdate>& sender, LogSink& log,
                   SharedPaperFlags* paper_flags) {
    for (DxWsEvent& event : parse_ws_frame(text, system_utc_clock(), log).events)
        for (BrokerUpdate& update : expand_dx_event(std::move(event))) {
            if (paper_flags != nullptr) follow_paper_flags(*paper_flags, update);
            if (!sender.send(std::move(update))) return false;
        }
    return true;
}

}  // namespace

void dx_ws_reader_thread(DxReaderContext context) {
    net::WsClient& socket = context.socket;
    SharedPaperFlags* paper_flags = context.session ? context.session->paper_flags.get() : nullptr;
    for (;;) {
        net::WsMessage message = socket.read();
        switch (message.kind) {
            case net::WsMessage::Kind::Text:
                if (!forward_frame(message.data, context.sender, *context.log, paper_flags)) {
                    socket.close();
                    return;
                }
                break;
            case net::WsMessage::Kind::TimedOut:
                if (!context.sender.send(update::Tick{})) {
                    socket.close();
                    return;
                }
                break;
            case net::WsMessage::Kind::Close:
                context.log->write_line("[ws] Server sent Close frame — stream ending\n");
                socket.close();
                return;
            // Disconnect or quit: the connection ends without a line.
            case net::WsMessage::Kind::Stopped: socket.close(); return;
            case net::WsMessage::Kind::Error:
                context.log->write_line(
                    fmt::format("[ws] Stream error (closing): {}\n", outside_text(message.data)));
                socket.close();
                return;
            // The client has already answered a ping with its payload.
            case net::WsMessage::Kind::Ping:
            case net::WsMessage::Kind::Pong:
            case net::WsMessage::Kind::Binary: break;
        }
    }
}

Result<StreamStart> start_dx_stream(net::WsClient socket, DxHttpSession session,
                                    const DxTiming& timing, LogSink& log,
                                    const std::shared_ptr<StreamControl>& control) {
    set_ws_read_timeout(socket, timing.stream_read_timeout);
    socket.stop_on(control->token());
    auto [sender, receiver] = make_channel<BrokerUpdate>();
    DxReaderContext context{std::move(socket), std::move(sender), std::move(session), &log};
    auto reader = JoinHandle::spawn(
        [context = std::move(context)]() mutable { dx_ws_reader_thread(std::move(context)); });
    if (!reader) return fail(reader.error());
    control->adopt(*reader);
    return StreamStart{std::move(receiver), std::move(*reader)};
}

Result<StreamStart> DxStreamStarter::operator()() {
    return start_dx_stream(std::move(socket_), std::move(session_), timing_, *log_, control_);
}

}  // namespace ostrelin::dxtrade
