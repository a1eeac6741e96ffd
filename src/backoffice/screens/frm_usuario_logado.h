// "ROUTE/USUARIOLOGADO": the users signed in on this device, searchable by name or e-mail, each removable
// from the device (not the one signed in now) after a confirmation and, when the settings ask for it,
// the supervisor password; "Adicionar usuário" leads to the device-user control to add an account.
//
// Invariants: a removal deletes only the stored login (the user's other rows stay) and lists again from
// the first page; "Não" or a refused supervisor password leaves the list as it was.
#pragma once

#include "shell/screens/frm_pai.h"

class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace kv::backoffice {

class TListaUsuariosLogados;
class TFrmCardUsuario;

class TFrmUsuarioLogado : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmUsuarioLogado(QWidget* parent = nullptr);

  void FrameEnter() override;
  void FrameExit() override;
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;

  void RecarregarUsuarios();
  void UsuarioExcluirTap(const QString& usuarioIdpk);
  void btnVoltarTap();
  void btnFiltroClick();
  // The search text changed: the clear mark follows it and the list follows after a pause.
  void edtBuscarChangeTracking(const QString& texto);
  void rcApagarClick();

  TListaUsuariosLogados* Lista() const { return lbUsuarios; }
  QPushButton* btnVoltar;
  QPushButton* btnFiltro;
  QLineEdit* edtBuscar;
  QToolButton* rcApagar;

 private:
  void Excluir(const QString& usuarioIdpk);
  TListaUsuariosLogados* lbUsuarios;
  QTimer* tmBuscar;
  bool FAtalhoAplicado = false;
};

}  // namespace kv::backoffice
