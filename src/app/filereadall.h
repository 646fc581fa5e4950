#pragma once
// Reading a whole file at once (a session file, the tips file).

#include <QByteArray>
#include <QString>

#include <QByteArrayView>

// What a text is: whether it is valid UTF-8 as a whole, and how many line feeds it holds.
struct TextFacts {
    bool utf8 = true;
    qint64 lineFeeds = 0;
};
// The facts of text, a large text looked at in parts side by side.
TextFacts ScanText(QByteArrayView text);

// FileReadAll: the whole file as bytes. Only a regular file is read (a FIFO or a device fails
// at once, without waiting). False with the errno on failure. With facts, the text's facts are
// found too, each part of a large file looked at while its bytes are fresh from the read.
bool FileReadAll(const QString& path, QByteArray& out, int& err, TextFacts* facts = nullptr);
