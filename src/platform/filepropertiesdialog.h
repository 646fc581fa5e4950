#pragma once
// A small window with the properties of one file, for desktops without a file manager that
// shows them: name, folder, size, modification time and permissions.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

// The facts the window shows, as (label, value) pairs in display order: "Name", "Folder",
// "Type", "Size", "Modified", "Permissions". A missing file gives only name and folder.
QList<QPair<QString, QString>> filePropertiesFacts(const QString& path);

class FilePropertiesDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FilePropertiesDialog(const QString& path, QWidget* parent = nullptr);
};

} // namespace platform
