// The company chooser: an overlay over the main window listing the companies the signed-in user belongs
// to (name, document, logo). A tapped card becomes the choice; the close icon or a tap on the backdrop
// keeps the given company. Either way the close event reports EmpresaIdpk on the main thread, once.
#pragma once

#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace kv::shell {

class TFrmEmpresaSelecionar : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmEmpresaSelecionar(QWidget* parent);

  // Shows the chooser for the current company and lists the user's companies.
  void TrocarEmpresa(const QString& empresaIdpk);
  void ListarEmpresas();
  void SelecionarEmpresa(const QString& empresaIdpk);
  void Fechar();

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
