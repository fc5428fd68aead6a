/*
 * Gives a copy whose poll period is capped for tests, keeping reply_wait.
 */
#include "ibkr/ibkr_timing.hpp"

#include "util/test_timing.hpp"

namespace ostrelin::ibkr {

IbkrTiming IbkrTiming::capped_for_tests() const {
    return {ostrelin::capped_for_tests(poll_period), reply_wait};
}

}  // namespace ostrelin::ibkr
