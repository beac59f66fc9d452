#pragma once

#include "core/Connection.h"

#include <QString>

namespace dedizo {

// Serves the library's own titles over Z39.50 and SRU through YAZ's generic
// front-end server (one port for both; SRU over HTTP GET/POST): searches by
// Bib-1 use attribute (7/8 ISBN/ISSN, 4 title, 1003 author, 21 subject, 1016
// any) or CQL (isbn, title, author, subject, any); records with their copies
// in USMARC (MARC 21, holdings in 852), UNIMARC (CNMARC, holdings in 905) or
// XML (MARCXML; MARC 21 unless the schema names unimarc/cnmarc).
//
// Runs until the process ends. `listen` is YAZ's address ("tcp:@:2100");
// `extra` are further options of the front-end server (e.g. "-l", logfile).
int runLibraryZServer(const ConnectParams& database, const QString& listen, const QStringList& extra = {});

} // namespace dedizo
