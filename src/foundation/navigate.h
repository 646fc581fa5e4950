#pragma once
// Opening web pages and mail links in the user's browser or mail client.

#include <QString>

// Opens an http, https or mailto address through the platform shell (the browser for web
// pages, the mail client for "mailto:" links). Any other scheme (file:, javascript:, a bare
// path, an empty text) is refused and nothing is started. A refused address or one that could
// not be opened is reported through ReportError with caption 2088 ("NavigateURL Error").
// Returns true when the address was handed to the browser or mail client.
bool NavigateURL(const QString& address);
