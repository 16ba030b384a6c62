#include "order/ui/member_login_dialog.h"

#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "order/order_naming.h"
#include "order/web/login_request.h"
#include "order/web/saved_id.h"
#include "widgets/blocking_work.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

namespace {

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

const QString TfrmLogin::kWrongLoginMessage = QStringLiteral("아이디 또는 패스워드 를 찾을 수 없습니다.");

TfrmLogin::TfrmLogin(ServerAddress webServer, std::filesystem::path savedIdFile, QWidget* parent)
    : QDialog(parent), SavedIDFile(std::move(savedIdFile)), mHttpLogin(std::move(webServer)) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("로그인 1.2"));
    setAccessibleName(windowTitle());
    setFixedSize(282, 120);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(8, 8, 265, 73);

    // Child positions are given relative to the dialog; the panel sits at 8, 8.
    const auto place = [](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(left - 8, top - 8, width, height);
    };
    mIdLabel = new QLabel(QStringLiteral("아  이  디"), panel);
    mIdLabel->setAlignment(Qt::AlignCenter);
    place(mIdLabel, 14, 14, 51, 13);
    mPasswordLabel = new QLabel(QStringLiteral("패스워드"), panel);
    mPasswordLabel->setAlignment(Qt::AlignCenter);
    place(mPasswordLabel, 14, 46, 51, 13);

    edtID = new QLineEdit(panel);
    edtID->setObjectName(QStringLiteral("edtID"));
    edtID->setAccessibleName(mIdLabel->text());
    place(edtID, 72, 10, 113, 20);
    edtPW = new QLineEdit(panel);
    edtPW->setObjectName(QStringLiteral("edtPW"));
    edtPW->setAccessibleName(mPasswordLabel->text());
    edtPW->setEchoMode(QLineEdit::Password);
    place(edtPW, 72, 42, 113, 20);
    mIdLabel->setBuddy(edtID);
    mPasswordLabel->setBuddy(edtPW);

    cbSave = new QCheckBox(QStringLiteral("ID저장"), panel);
    cbSave->setObjectName(QStringLiteral("cbSave"));
    cbSave->setAccessibleName(cbSave->text());
    place(cbSave, 192, 10, 61, 18);

    btnLogin = new QPushButton(QStringLiteral("로 그 인"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setAccessibleName(btnLogin->text());
    btnLogin->setGeometry(120, 88, 65, 25);
    btnGuest = new QPushButton(QStringLiteral("비회원 주문"), this);
    btnGuest->setObjectName(QStringLiteral("btnGuest"));
    btnGuest->setAccessibleName(btnGuest->text());
    btnGuest->setGeometry(192, 88, 83, 25);
    // Neither button is the dialog's default: Enter in the edit boxes clicks btnLogin explicitly, and Enter on
    // a focused button clicks that button.
    for (QPushButton* button : {btnLogin, btnGuest}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(edtID, edtPW);
    setTabOrder(edtPW, cbSave);
    setTabOrder(cbSave, btnLogin);
    setTabOrder(btnLogin, btnGuest);

    // Key preview: the dialog sees every key before the focused control.
    for (QWidget* control : {static_cast<QWidget*>(edtID),
                             static_cast<QWidget*>(edtPW),
                             static_cast<QWidget*>(cbSave),
                             static_cast<QWidget*>(btnLogin),
                             static_cast<QWidget*>(btnGuest)}) {
        control->installEventFilter(this);
    }

    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(btnGuest, &QPushButton::clicked, this, &TfrmLogin::btnGuestClick);
}

TfrmLogin::~TfrmLogin() = default;

int TfrmLogin::exec() {
    if (!mShownOnce) {
        FormShow();
    }
    return QDialog::exec();
}

void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!mShownOnce) {
        // Shown without exec(): the saved-id failure cannot travel to a caller from here.
        try {
            FormShow();
        } catch (const std::exception& error) {
            widgets::showErrorBox(this, QString::fromUtf8(error.what()));
        }
    }
}

void TfrmLogin::FormShow() {
    mShownOnce = true;
    const QString saved = loadSavedId();
    if (!saved.isEmpty()) {
        edtID->setText(saved);
        cbSave->setChecked(true);
        edtPW->setFocus();
    } else {
        edtID->setFocus();
    }
}

void TfrmLogin::closeEvent(QCloseEvent* event) {
    if (widgets::isWaitingForWork()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmLogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Enter with no control claiming it does nothing: the dialog has no default button.
    if (isEnter(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (isEnter(key)) {
        if (watched == edtID || watched == edtPW) {
            btnLogin->click();
            return true;
        }
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::btnLoginClick() {
    const std::string id = web::trimLoginText(edtID->text().toStdString());
    const std::string password = web::trimLoginText(edtPW->text().toStdString());
    if (id.empty()) {
        edtID->setFocus();
        return;
    }
    if (password.empty()) {
        edtPW->setFocus();
        return;
    }
    // An id the order could never use is not even sent to the login.
    if (const std::optional<std::string> refusal = userIdRefusal(id)) {
        widgets::showErrorBox(this, QString::fromStdString(*refusal));
        edtID->setFocus();
        return;
    }
    bool accepted = false;
    try {
        accepted = checkLogin(id, password);
    } catch (const std::exception& error) {
        widgets::showErrorBox(this, QString::fromUtf8(error.what()));
        return;
    }
    if (!accepted) {
        widgets::showAppMessage(this, kWrongLoginMessage);
        edtID->setFocus();
        return;
    }
    UserID = QString::fromStdString(id);
    if (cbSave->isChecked()) {
        try {
            saveId(UserID);
        } catch (const std::exception& error) {
            widgets::showErrorBox(this, QString::fromUtf8(error.what()));
            return;
        }
    }
    accept();
}

void TfrmLogin::btnGuestClick() {
    UserID = QStringLiteral("guest");
    accept();
}

bool TfrmLogin::checkLogin(const std::string& id, const std::string& password) {
    // The request runs on a worker while the dialog keeps painting and ignores the user's input, so a second
    // request cannot start.
    widgets::CursorWait wait;
    return widgets::runWhileWaiting(
        wait, [&client = mHttpLogin, id, password] { return web::checkLogin(client, id, password); });
}

QString TfrmLogin::loadSavedId() const {
    return QString::fromStdString(web::loadSavedId(SavedIDFile));
}

void TfrmLogin::saveId(const QString& id) const {
    web::saveId(SavedIDFile, id.toStdString());
}

std::optional<QString> runMemberLogin(ServerAddress webServer, std::filesystem::path savedIdFile, QWidget* parent) {
    TfrmLogin dialog(std::move(webServer), std::move(savedIdFile), parent);
    if (dialog.exec() == QDialog::Accepted) {
        return dialog.userId();
    }
    return std::nullopt;
}

}  // namespace tessaly::order::ui
