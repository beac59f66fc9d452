#pragma once

namespace dedizo::printing {

// Installs the printing entries of the copies list ("条码打印", "书标打印")
// and the reader list ("证卡打印").
void registerPrintingWindows();

} // namespace dedizo::printing
