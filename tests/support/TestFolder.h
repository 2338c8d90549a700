#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: settings file with the database
// password, a member database made from the schema, the program folder
// pointed at it. The data module is not created here.
class TestFolder {
public:
    static inline const QString kPassword = QStringLiteral("test-key'; 测试");

    explicit TestFolder(bool withDatabase = true);
    ~TestFolder();
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    QString path() const;                       // with trailing "/"
    QString file(const QString &relative) const; // path() + relative
    QString databasePath() const { return file(QStringLiteral("database/database.mdb")); }

private:
    QTemporaryDir dir_;
};
