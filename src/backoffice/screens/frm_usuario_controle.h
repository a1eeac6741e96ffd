// "ROUTE/CONTROLEUSUARIO", the device's sign-in: in mode "trocar_usuario" the open user is closed and
// the operator picks one of the users signed in on this device (or types any e-mail) and the password;
// in mode "adicionar_usuario" the list is hidden and "Voltar" returns to the previous screen. The sign-in
// itself (backoffice/controle_usuario.h) runs on a worker behind "Efetuando login..."; an accepted one
// hands over to the main window: the company load, or the first full download for a new user.
//
// Invariant: while the screen is shown the side menu, the user options and the top bar are off.
#pragma once

#include "shell/screens/frm_pai.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::shell {
class TCampoSenha;
}

namespace kv::backoffice {

class TListaUsuariosLogados;

class TFrmUsuarioControle : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmUsuarioControle(QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;

  void btnAcessarTap();
  void btnVoltarTap();
  void txtEsqueceuSenhaClick();
  void txtNovaContaClick();
  // Enter in the e-mail moves to the password; Enter in the password signs in. True when handled.
  bool edtEmailKeyDown(int key);
  bool edtSenhaKeyDown(int key);

  const QString& Acao() const { return FAcao; }
  TListaUsuariosLogados* Lista() const { return lbUsuarios; }

  QLabel* txtTitulo;
  QLineEdit* edtEmail;
  kv::shell::TCampoSenha* edtSenha;
  QPushButton* btnAcessar;
  QPushButton* btnVoltar;
  QWidget* lyUsuariosLogado;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void UsuarioTap(const QString& email);
  // In the switch mode the list area starts 5 below the title's top.
  void AlinharListaAoTitulo();
  QString FAcao;
  TListaUsuariosLogados* lbUsuarios;
};

}  // namespace kv::backoffice
