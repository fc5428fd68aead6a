#include "dxtrade/detail/stream_thread.hpp"

#include <pthread.h>

#include <fmt/format.h>

#include "dxtrade/detail/ws_connect.hpp"
#include "dxtrade/stream/expand.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Sends every update of the frame's events in order; false once the
// receiver is gone. The paper flags the broker checks follow ACCOUNTS.
bool forward_frame(WsFrame frame, const Sender<BrokerUpdate>& sender,
                   SharedPaperFlags* paper_flags) {
    for (DxWsEvent& event : frame.events)
        for (BrokerUpdate& update : expand_dx_event(std::move(event))) {
            if (paper_flags != nullptr) follow_paper_flags(*paper_flags, update);
            if (!sender.send(std::move(update))) return false;
        }
    return true;
}

// Every reconnect would get the same replay, so the trader is told why the
// stream ended and what to do.
void end_over_limit(DxReaderContext& context) {
    context.log->write_line(
        fmt::format("[ws] Stream error (closing): a message over the {} MiB limit\n",
                    net::kMessageLimit / kMiB));
    (void)context.sender.send(update::Notice{
        fmt::format("Stream ended: a message over the {} MiB limit — press d, then c to connect "
                    "again",
                    net::kMessageLimit / kMiB)});
    context.socket.close();
}

// A message the server cut off by ending the stream is said, not lost unsaid.
void end_frames(DxReaderContext& context) {
    (void)context.frames.end(system_utc_clock(), *context.log);
}

}  // namespace

void dx_ws_reader_thread(DxReaderContext context) {
    net::WsClient& socket = context.socket;
    // Named, so that a look at the process's threads tells the stream apart.
    pthread_setname_np(pthread_self(), "dx-stream");
    if (context.frames.over_limit()) {
        end_over_limit(context);
        return;
    }
    SharedPaperFlags* paper_flags = context.session ? context.session->paper_flags.get() : nullptr;
    for (;;) {
        net::WsMessage message = socket.read();
        switch (message.kind) {
            case net::WsMessage::Kind::Text: {
                WsFrame frame = context.frames.read(message.data, system_utc_clock(), *context.log);
                // The text is read; its storage goes back before the updates travel.
                std::string().swap(message.data);
                const bool over_limit = frame.over_limit;
                if (!forward_frame(std::move(frame), context.sender, paper_flags)) {
                    socket.close();
                    return;
                }
                if (over_limit) {
                    end_over_limit(context);
                    return;
                }
                break;
            }
            case net::WsMessage::Kind::TimedOut:
                if (!context.sender.send(update::Tick{})) {
                    socket.close();
                    return;
                }
                break;
            case net::WsMessage::Kind::Close:
                end_frames(context);
                context.log->write_line("[ws] Server sent Close frame — stream ending\n");
                socket.close();
                return;
            // Disconnect or quit: the connection ends without a line.
            case net::WsMessage::Kind::Stopped: socket.close(); return;
            case net::WsMessage::Kind::TooLarge: end_over_limit(context); return;
            case net::WsMessage::Kind::Error:
                end_frames(context);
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
                                    const std::shared_ptr<StreamControl>& control,
                                    WsFrameReader frames) {
    set_ws_read_timeout(socket, timing.stream_read_timeout);
    socket.stop_on(control->token());
    auto [sender, receiver] = make_channel<BrokerUpdate>();
    DxReaderContext context{std::move(socket), std::move(sender), std::move(session), &log,
                            std::move(frames)};
    auto reader = JoinHandle::spawn(
        [context = std::move(context)]() mutable { dx_ws_reader_thread(std::move(context)); });
    if (!reader) return fail(reader.error());
    control->adopt(*reader);
    return StreamStart{std::move(receiver), std::move(*reader)};
}

Result<StreamStart> DxStreamStarter::operator()() {
    return start_dx_stream(std::move(socket_), std::move(session_), timing_, *log_, control_,
                           std::move(frames_));
}

}  // namespace ostrelin::dxtrade
