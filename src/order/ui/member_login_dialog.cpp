#include "order/ui/member_login_dialog.h"

#include <exception>
#include <initializer_list>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "order/order_naming.h"
#include "order/web/login_request.h"
#include "order/web/saved_id.h"
#include "widgets/blocking_work.h"
#include "widgets/design_size.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

namespace {

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

const QString MemberLoginDialog::kWrongLoginMessage = QStringLiteral("아이디 또는 패스워드 를 찾을 수 없습니다.");

MemberLoginDialog::MemberLoginDialog(net::ServerAddress webServer, std::filesystem::path savedIdFile, QWidget* parent)
    : QDialog(parent), mSavedIdFile(std::move(savedIdFile)), mLoginClient(std::move(webServer)) {
    setObjectName(QStringLiteral("memberLoginDialog"));
    setWindowTitle(QStringLiteral("로그인 1.2"));
    setAccessibleName(windowTitle());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // A raised panel holds the id and password boxes with their labels and the save box; the two buttons sit
    // below it on the right. Spacing in pixels of the design; the controls grow with a larger font.
    QFrame* panel = createFieldsPanel();
    mLoginButton = new QPushButton(QStringLiteral("로 그 인"), this);
    mLoginButton->setObjectName(QStringLiteral("loginButton"));
    widgets::fixDesignSize(mLoginButton, QSize(65, 25));
    mGuestButton = new QPushButton(QStringLiteral("비회원 주문"), this);
    mGuestButton->setObjectName(QStringLiteral("guestButton"));
    widgets::fixDesignSize(mGuestButton, QSize(83, 25));
    // Neither button is the dialog's default: Enter in the edit boxes clicks the login button explicitly, and
    // Enter on a focused button clicks that button.
    for (QPushButton* button : {mLoginButton, mGuestButton}) {
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* panelRow = new QHBoxLayout;
    panelRow->addWidget(panel);
    panelRow->addSpacing(2);  // the buttons reach a little further right than the panel
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(7);
    buttonRow->addStretch();
    buttonRow->addWidget(mLoginButton);
    buttonRow->addWidget(mGuestButton);
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(8, 8, 7, 7);
    column->setSpacing(7);
    column->addLayout(panelRow);
    column->addLayout(buttonRow);
    adjustSize();

    setTabOrder(mIdEdit, mPasswordEdit);
    setTabOrder(mPasswordEdit, mSaveIdCheck);
    setTabOrder(mSaveIdCheck, mLoginButton);
    setTabOrder(mLoginButton, mGuestButton);

    // Key preview: the dialog sees every key before the focused control.
    for (QWidget* control :
         std::initializer_list<QWidget*>{mIdEdit, mPasswordEdit, mSaveIdCheck, mLoginButton, mGuestButton}) {
        control->installEventFilter(this);
    }

    connect(mLoginButton, &QPushButton::clicked, this, &MemberLoginDialog::onLoginClicked);
    connect(mGuestButton, &QPushButton::clicked, this, &MemberLoginDialog::onGuestClicked);
}

QFrame* MemberLoginDialog::createFieldsPanel() {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);

    auto* idLabel = new QLabel(QStringLiteral("아  이  디"), panel);
    auto* passwordLabel = new QLabel(QStringLiteral("패스워드"), panel);
    mIdEdit = new QLineEdit(panel);
    mIdEdit->setObjectName(QStringLiteral("idEdit"));
    mPasswordEdit = new QLineEdit(panel);
    mPasswordEdit->setObjectName(QStringLiteral("passwordEdit"));
    mPasswordEdit->setEchoMode(QLineEdit::Password);
    for (const auto& [label, edit] : {std::pair{idLabel, mIdEdit}, std::pair{passwordLabel, mPasswordEdit}}) {
        label->setAlignment(Qt::AlignCenter);
        // The caption sits level with the text typed in its box, a little below the middle of the row.
        label->setContentsMargins(0, 4, 0, 0);
        label->setBuddy(edit);
        edit->setAccessibleName(label->text());
        widgets::fixDesignSize(label, QSize(51, 17));
        widgets::fixDesignSize(edit, QSize(113, 20));
    }
    mSaveIdCheck = new QCheckBox(QStringLiteral("ID저장"), panel);
    mSaveIdCheck->setObjectName(QStringLiteral("saveIdCheck"));
    mSaveIdCheck->setAccessibleName(mSaveIdCheck->text());
    widgets::fixDesignSize(mSaveIdCheck, QSize(61, 18));

    auto* fields = new QGridLayout(panel);
    const int frame = panel->frameWidth();
    fields->setContentsMargins(6 - frame, 2 - frame, 20 - frame, 19 - frame);
    fields->setHorizontalSpacing(7);
    fields->setVerticalSpacing(12);
    fields->addWidget(idLabel, 0, 0, Qt::AlignTop);
    fields->addWidget(mIdEdit, 0, 1);
    fields->addWidget(mSaveIdCheck, 0, 2, Qt::AlignTop);
    fields->addWidget(passwordLabel, 1, 0, Qt::AlignTop);
    fields->addWidget(mPasswordEdit, 1, 1);
    return panel;
}

MemberLoginDialog::~MemberLoginDialog() = default;

int MemberLoginDialog::exec() {
    if (!mShownOnce) {
        fillSavedId();
    }
    return QDialog::exec();
}

void MemberLoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!mShownOnce) {
        // Shown without exec(): the saved-id failure cannot travel to a caller from here.
        try {
            fillSavedId();
        } catch (const std::exception& error) {
            widgets::showErrorBox(this, QString::fromUtf8(error.what()));
        }
    }
}

void MemberLoginDialog::fillSavedId() {
    mShownOnce = true;
    const QString saved = QString::fromStdString(web::loadSavedId(mSavedIdFile));
    if (!saved.isEmpty()) {
        mIdEdit->setText(saved);
        mSaveIdCheck->setChecked(true);
        mPasswordEdit->setFocus();
    } else {
        mIdEdit->setFocus();
    }
}

void MemberLoginDialog::closeEvent(QCloseEvent* event) {
    if (widgets::isWaitingForWork()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MemberLoginDialog::keyPressEvent(QKeyEvent* event) {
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

bool MemberLoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (isEnter(key)) {
        if (watched == mIdEdit || watched == mPasswordEdit) {
            mLoginButton->click();
            return true;
        }
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MemberLoginDialog::onLoginClicked() {
    const std::string id = web::trimLoginText(mIdEdit->text().toStdString());
    const std::string password = web::trimLoginText(mPasswordEdit->text().toStdString());
    if (id.empty()) {
        mIdEdit->setFocus();
        return;
    }
    if (password.empty()) {
        mPasswordEdit->setFocus();
        return;
    }
    // An id the order could never use is not even sent to the login.
    if (const std::optional<std::string> refusal = userIdRefusal(id)) {
        widgets::showErrorBox(this, QString::fromStdString(*refusal));
        mIdEdit->setFocus();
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
        mIdEdit->setFocus();
        return;
    }
    mUserId = QString::fromStdString(id);
    if (mSaveIdCheck->isChecked()) {
        try {
            web::saveId(mSavedIdFile, mUserId.toStdString());
        } catch (const std::exception& error) {
            widgets::showErrorBox(this, QString::fromUtf8(error.what()));
            return;
        }
    }
    accept();
}

void MemberLoginDialog::onGuestClicked() {
    mUserId = QStringLiteral("guest");
    accept();
}

bool MemberLoginDialog::checkLogin(const std::string& id, const std::string& password) {
    // The request runs on a worker while the dialog keeps painting and ignores the user's input, so a second
    // request cannot start.
    widgets::CursorWait wait;
    return widgets::runWhileWaiting(
        wait, [&client = mLoginClient, id, password] { return web::checkLogin(client, id, password); });
}

std::optional<QString> runMemberLogin(net::ServerAddress webServer,
                                      std::filesystem::path savedIdFile,
                                      QWidget* parent) {
    MemberLoginDialog dialog(std::move(webServer), std::move(savedIdFile), parent);
    if (dialog.exec() == QDialog::Accepted) {
        return dialog.userId();
    }
    return std::nullopt;
}

}  // namespace tessaly::order::ui
