/*
 * Builds a login dialog with ID, password and save-ID fields, and on creation fills the ID from
 * the per-user settings entry, creating that entry's file when absent.
 */
#include "order/ui/settings_login_form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

namespace tessaly::order::ui {

TFormLogin::TFormLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("로그인"));
    edtID = new QLineEdit(this);
    edtID->setAccessibleName(QStringLiteral("아  이  디"));
    edtPW = new QLineEdit(this);
    edtPW->setAccessibleName(QStringLiteral("패스워드"));
    edtPW->setEchoMode(QLineEdit::Password);
    cbSave = new QCheckBox(QStringLiteral("ID저장"), this);
    cbSave->setAccessibleName(cbSave->text());
    FormCreate();
}

TFormLogin::~TFormLogin() = default;

void TFormLogin::FormCreate() {
    // Native format and per-user scope, under the organisation and application names the class
    // declares.
    QSettings settings(QSettings::NativeFormat,
                       QSettings::UserScope,
                       QString::fromLatin1(kOrganization),
                       QString::fromLatin1(kApplication));
    // Opening the entry creates it when it is absent. A store that cannot be created is no reason to stop the
    // program: nothing depends on it.
    const QString file = settings.fileName();
    // The folder is made first so the empty file can be created in it. A failure at either step is
    // silent and the value is still read.
    if (!QFileInfo::exists(file) && QDir().mkpath(QFileInfo(file).absolutePath())) {
        QFile created(file);
        if (created.open(QIODevice::WriteOnly)) {
            created.close();
        }
    }
    const QString saved = settings.value(QString::fromLatin1(kSavedIdValue)).toString();
    // A saved ID ticks the save box as well. An empty or absent value leaves both the box and the
    // ID field untouched.
    if (!saved.isEmpty()) {
        cbSave->setChecked(true);
        edtID->setText(saved);
    }
}

QString TFormLogin::savedIdShown() const {
    return edtID->text();
}

bool TFormLogin::saveTicked() const {
    return cbSave->isChecked();
}

}  // namespace tessaly::order::ui
