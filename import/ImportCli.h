#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli import [--data-dir DIR] --target books|readers|publishers
//     --map "A=BookName,B=Author,…" [--skip-first-row] [--duplicate-fields F1,F2]
//     FILE [TABLE]
// Imports the rows of a spreadsheet, text, Access, CNMARC file (or, when FILE
// is a connection description "Driver=…;…", of another database; TABLE may
// then be an SQL text) into the configured database with the rules of the
// import window. Prints "成功：N", "重复：N", "错误：N" and each refused row's
// number and messages; exit status 0 when the run completed.
int importCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
