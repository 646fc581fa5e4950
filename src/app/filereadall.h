#pragma once
// Reading a whole file at once (a session file, the tips file).

#include <QByteArray>
#include <QString>

// FileReadAll: the whole file as bytes. Only a regular file is read (a FIFO or a device fails
// at once, without waiting). False with the errno on failure.
bool FileReadAll(const QString& path, QByteArray& out, int& err);
