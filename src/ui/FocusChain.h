#pragma once

class QWidget;

namespace lumaquill {

// Puts the widgets under `container` that Tab reaches into one run of the window's focus chain,
// in the order of its layouts: each layout's items in turn, a widget before what it holds, then
// children no layout places in the order they were made; a compound widget (one whose focus
// proxy is inside it) moves as one. The run follows the last widget before `container` that Tab
// reaches, so rows made after the window was built (which Qt appends at the chain's end) take
// their place on the page. Call it after adding widgets to a page that is already shown.
void orderFocusChain(QWidget* container);

}  // namespace lumaquill
