#pragma once
#include <QByteArray>
#include <QString>

// Error texts kept in property lists among the application's resources.
class ToolModel {
public:
    static ToolModel& shareToolModel();
    // UTF-8 text under the key "<code>" of the dictionary in resource "<fileName>.<fileType>";
    // a null array when the file, the dictionary or the key is missing, or when the name
    // would leave the resource folder.
    QByteArray parseErrorWithFileName(const QString& fileName, const QString& fileType, int code) const;

private:
    ToolModel() = default;
};
