/*
 * Keeps one pending folder in a file-local string; taking it also clears it.
 */
#include "core/FileDialogFolder.h"

namespace dedizo {

namespace {
QString g_folder;
}

void setFileDialogFolder(const QString& folder)
{
    g_folder = folder;
}

QString takeFileDialogFolder()
{
    QString folder;
    folder.swap(g_folder);
    return folder;
}

} // namespace dedizo
