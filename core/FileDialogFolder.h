#pragma once

#include <QString>

namespace dedizo {

// The folder the next file dialog starts in: a window that knows where its
// files are (the backup window's folder field) sets it just before it asks;
// the dialog takes it (and starts in the last folder used when none is set).
void setFileDialogFolder(const QString& folder);
QString takeFileDialogFolder();

} // namespace dedizo
