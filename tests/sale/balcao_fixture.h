// The sale screen over a scratch database inside the real main window, with a small shop
// catalogue: rice by barcode and internal code, beans sold by weight, a kit, a product without
// price whose price may be changed, a product with packages, and products that share a code.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <memory>

#include "sale/screens/frm_venda_pdv.h"
#include "sale_fixture.h"
#include "shell/screens/frm_background.h"

namespace kv::sale::test {

// Runs the event loop until `cond` holds; false after `ms`. The bound only ends a wait that failed:
// on a loaded machine a page read on a worker may take seconds.
template <typename F>
bool Aguardar(F cond, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return cond();
}
void Esperar(int ms);

class BalcaoTest : public SaleDbTest {
 public:
  void SetUp() override;
  void TearDown() override;

  // Fills the catalogue of the counter.
  void Catalogo();
  // Types a text into the search field and presses Return (a scanner ends its code with CR).
  void Ler(const QString& codigo, int tecla = Qt::Key_Return);
  void Tecla(int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // A barcode scanner: each code's digits and Return arrive as key events posted to the window
  // from another thread, `intervaloMs` apart, whatever the program is doing meanwhile (as the
  // window system delivers them); the event loop runs until the last key is posted.
  void Escanear(const QStringList& codigos, int intervaloMs);
  QStringList NomesCards() const;
  // The window at 1024x768 with the side menu open and folded (unless `semMenu`: a screen that hides
  // it), then at 1366x768 and 1920x1080, into build/artifacts/screenshots/<prefixo>-<nome>[-menu-aberto|
  // -menu-fechado]-<w>x<h>.png; every visible widget (outside a scrolled area) must lie inside the
  // window, and the window must show no problem a person sees (ProblemasDeTela: a list scrolled
  // sideways, a text cut without "…", a header off its column). The window gets its size back.
  // With `ConferirEncaixe` set it also fails on a horizontal scroll bar shown, and on a status tag
  // (a label with the property "etiqueta") whose text does not fit it or that its list cuts.
  void Fotos(const QString& prefixo, const QString& nome, bool semMenu);
  bool ConferirEncaixe = false;
  bool Disse(const QString& trecho) const { return notificador.Disse(trecho); }

  QMap<QString, QString> parametros;
  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TVenda> venda;
  std::unique_ptr<kv::shell::TFrmBackGround> janela;
  TFrmVendaPdv* tela = nullptr;
  QSize tamanho{1366, 768};
  // Set before SetUp: the add-on dialog, the touch grid, and the company's banner view.
  bool usarAdicionais = false;
  bool usarGrade = false;
  bool bannerAberto = false;
  bool exibirPrecoZero = false;  // "show products without price"
  // Fotos also fails on what ProblemasDeTela finds (a fixture whose screens are known to show such
  // problems says so by turning it off, and names them).
  bool conferirProblemas = true;
  // Set before SetUp: adds the program's hooks (a scale, ...) to the screen's environment.
  std::function<void(TAmbienteVendaPdv&)> ajustarAmbiente;
};

}  // namespace kv::sale::test
