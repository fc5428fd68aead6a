#pragma once

namespace ostrelin::tui {

// "0.9.341 (<build id>)": the release and the commit it was built from.
inline constexpr const char* kVersionText = OSTRELIN_VERSION " (" OSTRELIN_BUILD_ID ")";

}  // namespace ostrelin::tui
