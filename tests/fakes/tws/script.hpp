#pragma once
// Scripted gateway sessions, one step per line ('#' starts a comment):
//   handshake <version> <account,account...> <next order id>
//   expect <field>|<field>|...   fields the client must send; "*" matches any
//                                field, a last "..." any remaining fields
//   send <field>|<field>|...     a frame to the client ("" between bars: empty field)
//   sleep <ms>
//   expect-close                 the client closes the connection
//   close

#include <string>
#include <string_view>
#include <vector>

#include "fakes/tws/gateway.hpp"

namespace ostrelin::fake {

struct ScriptStep {
    enum class Kind { Handshake, Expect, Send, Sleep, ExpectClose, Close } kind;
    Fields fields;  // handshake: version, accounts, next id; sleep: ms
    int line = 0;
};

struct Script {
    std::vector<ScriptStep> steps;
    std::string error;  // a parse error naming its line
};

Script parse_script(std::string_view text);
// Fields match the pattern of an expect step.
bool matches(const Fields& pattern, const Fields& actual);
// Plays the script; the empty text on success, else what went wrong.
std::string run_script(GatewayConnection& connection, const Script& script);

}  // namespace ostrelin::fake
