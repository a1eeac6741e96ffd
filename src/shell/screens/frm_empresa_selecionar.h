// The company chooser: an overlay over the main window listing the companies the signed-in user belongs
// to (name, document, logo). A tapped card becomes the choice; the close icon or a tap on the backdrop
// keeps the given company. Either way the close event reports EmpresaIdpk on the main thread, once.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/screens/card_pai.h"
#include "shell/screens/frm_pai.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kv::shell {

// One company of the chooser: logo, name and document. The border turns blue under the pointer.
class TFrmCardEmpresa : public TfrmCardPai {
  Q_OBJECT
 public:
  explicit TFrmCardEmpresa(QWidget* parent);

  QString EmpresaIpdk;
  QLabel* ImgEmpresa;
  QLabel* TxtNomeEmpresa;
  QLabel* TxtDocumentoEmpresa;
  QWidget* Corpo() const { return FCorpo; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Pintar(const char* borda, const char* fundo);
  QFrame* FCorpo;
};

// A frame of the base screen class with the base's white card hidden (so neither card nor shadow is
// painted): its own ground is the dimmed backdrop holding the panel.
class TFrmEmpresaSelecionar : public TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmEmpresaSelecionar(QWidget* parent);

  // Shows the chooser for the current company and lists the user's companies.
  void TrocarEmpresa(const QString& empresaIdpk);
  void ListarEmpresas();
  void SelecionarEmpresaTap(TFrmCardEmpresa* card);
  void SelecionarEmpresa(const QString& empresaIdpk);
  void Fechar();
  void svgFecharTap();

  QString EmpresaIdpk;
  std::function<void(TFrmEmpresaSelecionar*)> OnClose;
  int QuantidadeCartoes() const { return FCartoes; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Encerrar();
  QWidget* FPainel;
  QScrollArea* FScroll;
  QVBoxLayout* FLista;
  int FCartoes = 0;
  bool FFechando = false;
};

}  // namespace kv::shell
