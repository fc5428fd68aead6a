/*
 * Builds a copy of the timing with the test cap applied to six waits.
 */
#include "dxtrade/connect_timing.hpp"

#include "util/test_timing.hpp"

namespace ostrelin::dxtrade {

// replay_read_timeout and first_window are copied unchanged; every other field is passed through
// capped_for_tests.
DxTiming DxTiming::capped_for_tests() const {
    using ostrelin::capped_for_tests;
    DxTiming capped = *this;
    capped.second_window = capped_for_tests(second_window);
    capped.switch_settle = capped_for_tests(switch_settle);
    capped.post_switch_drain = capped_for_tests(post_switch_drain);
    capped.drain_read_timeout = capped_for_tests(drain_read_timeout);
    capped.settings_write_pause = capped_for_tests(settings_write_pause);
    capped.stream_read_timeout = capped_for_tests(stream_read_timeout);
    return capped;
}

}  // namespace ostrelin::dxtrade
