#pragma once
// What TWS means by the codes of its error messages, as one table: a code the
// table does not name is an error of the request or order its id names.

#include <algorithm>
#include <iterator>

namespace ostrelin::tws {

enum class NoticeMeaning {
    Error,                 // the request or order named by the id failed
    OrderRejected,         // TWS refused the order named by the id
    OrderCancelled,        // the order named by the id was cancelled
    OrderWarning,          // a remark about an order that goes on
    ClientIdInUse,         // the connection is refused: another client has the id
    LinkLost,              // TWS lost its link to IB's servers
    LinkRestored,          // back, and the data TWS holds is kept
    LinkRestoredDataLost,  // back, but subscriptions must be asked for again
    Warning,               // information that needs no action
};

struct NoticeCode {
    int first;
    int last;
    NoticeMeaning meaning;
};

// Searched in order: single codes come before the ranges that hold them.
inline constexpr NoticeCode kNoticeCodes[] = {
    {200, 200, NoticeMeaning::OrderRejected},  // no security definition
    {201, 201, NoticeMeaning::OrderRejected},  // order rejected, with TWS's reason
    {202, 202, NoticeMeaning::OrderCancelled},
    {203, 203, NoticeMeaning::OrderRejected},  // security not allowed for this account
    {326, 326, NoticeMeaning::ClientIdInUse},
    {399, 399, NoticeMeaning::OrderWarning},
    {1100, 1100, NoticeMeaning::LinkLost},
    {1101, 1101, NoticeMeaning::LinkRestoredDataLost},
    {1102, 1102, NoticeMeaning::LinkRestored},
    {2110, 2110, NoticeMeaning::LinkLost},  // TWS to server link broken
    {2100, 2199, NoticeMeaning::Warning},
};

constexpr NoticeMeaning notice_meaning(int code) {
    const auto* row = std::ranges::find_if(
        kNoticeCodes, [code](const NoticeCode& c) { return code >= c.first && code <= c.last; });
    return row == std::ranges::end(kNoticeCodes) ? NoticeMeaning::Error : row->meaning;
}

// A notice that ends nothing: the request or order it names goes on.
constexpr bool is_remark(NoticeMeaning meaning) {
    return meaning == NoticeMeaning::Warning || meaning == NoticeMeaning::OrderWarning;
}

// The meanings that tell of TWS's own link rather than of a request.
constexpr bool is_link_notice(NoticeMeaning meaning) {
    return meaning == NoticeMeaning::LinkLost || meaning == NoticeMeaning::LinkRestored ||
           meaning == NoticeMeaning::LinkRestoredDataLost;
}

}  // namespace ostrelin::tws
