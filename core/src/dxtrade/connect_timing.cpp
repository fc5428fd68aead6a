#include "dxtrade/connect_timing.hpp"

#include "util/test_timing.hpp"

namespace ostrelin::dxtrade {

DxTiming DxTiming::capped_for_tests() const {
    using ostrelin::capped_for_tests;
    return {capped_for_tests(replay_read_timeout),  capped_for_tests(first_window),
            capped_for_tests(second_window),        capped_for_tests(switch_settle),
            capped_for_tests(post_switch_drain),    capped_for_tests(drain_read_timeout),
            capped_for_tests(settings_write_pause), capped_for_tests(stream_read_timeout)};
}

}  // namespace ostrelin::dxtrade
