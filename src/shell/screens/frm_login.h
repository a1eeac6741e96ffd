// The screens that bring an operator from a device without a login to the counter: the welcome
// screen (its one action leads to the sign-in), the sign-in with e-mail and password, and the
// re-login of the open user (password again, online or offline; switch user; disconnect the account).
// The rules live in shell/login.h; these screens only collect input, run it on a worker behind the
// wait overlay and show the outcome.
#pragma once

#include "shell/screens/frm_pai.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::shell {

class TCampoSenha;

class TFrmInicial : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmInicial(QWidget* parent = nullptr);
  void btnIniciarTap();
  void btnIniciarClick() { btnIniciarTap(); }
  // The welcome screen's one action takes the focus, so Enter starts the sign-in.
  void FrameEnter() override;
  QPushButton* btnIniciar;
};

class TFrmLogin : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmLogin(QWidget* parent = nullptr);

  void FrameEnter() override;
  void btnAcessarTap();
  void btnAcessarClick() { btnAcessarTap(); }
  void btnVoltarClick();
  // Enter in the e-mail moves to the password; Enter in the password signs in (the key is consumed).
  void edtEmailKeyDown(int& key);
  void edtSenhaKeyDown(int& key);
  void txtEsqueceuSenhaClick();
  void txtNovaContaClick();

  QLineEdit* edtEmail;
  TCampoSenha* edtSenha;
  QPushButton* btnAcessar;
  QLabel* txtEsqueceuSenha;
  QLabel* txtNovaConta;
  QPushButton* rcGoogle;
  QPushButton* rcFacebook;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

class TFrmReautenticar : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmReautenticar(QWidget* parent = nullptr);

  void SetParams(const Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  void btnAcessarClick();
  void btnLogoutClick();
  void btnTrocarUsuarioClick();
  // The sign-in button is enabled while the password is not empty.
  void edtSenhaChangeTracking();
  // Enter in the password authenticates, whatever the button's state (the key is consumed).
  void edtSenhaKeyDown(int& key);

  QLabel* txtTexto;
  QLineEdit* edtEmail;
  TCampoSenha* edtSenha;
  QPushButton* btnAcessar;
  QPushButton* btnLogout;
  QPushButton* btnTrocarUsuario;
  QLabel* rctUsuario;
  QLabel* svgUser;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

// The web back office's base address: KORVESSA_WEB_URL; else, when the server address is overridden
// (KORVESSA_API_URL, the demo's sandbox), that server followed by "/web"; else by the engine's
// environment (the maker's sandbox or production host). It lives here, not on the data module: it
// reads the engine's environment, and core cannot see the synchronisation layer above it.
QString GetFrontUrl();

// Registers "ROUTE/SPLASH", "ROUTE/HOME", "ROUTE/SIGNIN" and "ROUTE/AUTENTICAR".
void RegisterInicioScreens();

}  // namespace kv::shell
