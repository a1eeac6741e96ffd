// The list of users signed in on this device, shared by the device-user control and the signed-in users
// screen: a header with "Nome" and "Email", one card per stored login (picture, name, e-mail and, where
// the screen allows it, a red delete button; an e-mail too long for its column ends in "…"), the empty
// notice, and paging: the last card's first painting asks for the next page of 15, and an empty page
// ends the paging.
//
// Invariants: the card of the user signed in now never offers the delete button; a reload starts again
// from the first page; a page arriving after the list was cleared is dropped.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>

#include "shell/screens/card_pai.h"
#include "shell/screens/util_telas.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kv::backoffice {

class TFrmCardUsuario : public kv::shell::TfrmCardPai {
  Q_OBJECT
 public:
  // `excluir`: the list offers the delete button (the card may still hide it).
  TFrmCardUsuario(QWidget* parent, bool excluir);
  QString UsuarioIdpk;
  QString Email;
  QLabel* imgUsuario;
  QLabel* TxtNome;
  kv::shell::TRotuloElidido* TxtEmail;  // a long address ends in "…", whole as the hint
  QFrame* Line1;         // the separator before the delete area
  QWidget* LyExcluir;    // the delete area: the red button `RcExcluir` with its icon `SvgExcluir`
  QToolButton* RcExcluir;
  QLabel* SvgExcluir;
};

class TListaUsuariosLogados : public QWidget {
  Q_OBJECT
 public:
  // `excluir`: the cards offer the delete button (except the signed-in user's).
  TListaUsuariosLogados(QWidget* parent, bool excluir);

  std::function<void(TFrmCardUsuario*)> AoTocar;
  std::function<void(TFrmCardUsuario*)> AoExcluir;
  // The search text handed to the page query.
  std::function<QString()> TextoBusca;

  // Clears the list and lists the first page (RecarregarUsuarios without the search focus).
  void Recarregar();
  // Appends the next page (ListarUsuarios).
  void ListarUsuarios();
  void Limpar();
  int Quantidade() const { return static_cast<int>(FCartoes.size()); }
  const std::vector<QPointer<TFrmCardUsuario>>& Cartoes() const { return FCartoes; }
  bool AvisoVazioVisivel() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The header's right margin over the "Email" column, with the scroll bar's room when `rolando`.
  int MargemEmail(bool rolando) const;
  void AtualizarMargemEmail();
  bool FExcluir;
  QHBoxLayout* FCabecalho = nullptr;
  QScrollArea* FScroll;
  QVBoxLayout* FItens;
  QWidget* rcNenhumRegistro;
  std::vector<QPointer<TFrmCardUsuario>> FCartoes;
  QPointer<TFrmCardUsuario> FUltimoCardUsuario;
  bool FFimPaginas = false;
};

}  // namespace kv::backoffice
