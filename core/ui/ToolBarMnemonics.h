#pragma once

class QToolBar;

namespace dedizo {

// A tool bar's buttons show their action's text without its "&", so Qt
// gives them no Alt key. This gives every "(&X)" on `bar` its Alt+X while
// the bar's window has the keyboard: the first visible, enabled action of
// the bar with that letter is triggered. The bar's letters come before the
// window's menu titles with the same letter, as the buttons are what the
// user sees. Actions added or renamed later are found too.
void enableToolBarMnemonics(QToolBar* bar);

} // namespace dedizo
