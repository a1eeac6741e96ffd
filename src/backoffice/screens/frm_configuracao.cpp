/*
 * Builds the settings screen, fills it from the stored configuration, collects it again for saving
 * and runs the actions behind its buttons. The constructor builds seven pages and registers most
 * of their controls by parameter key in shared maps; LerConfiguracoes fills the controls through
 * those maps on entry, and ValoresTela walks the same maps to gather what a save writes. Slow
 * actions run on a worker thread, report through Toast and leave widget updates to the completion
 * callback. The finance strips are emptied by FrameEnter and read again when their tab is shown. A
 * scale test started here makes FrameExit activate the checkout scale again.
 */
#include "backoffice/screens/frm_configuracao.h"

#include <zint.h>

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "backoffice/configuracao_balanca.h"
#include "backoffice/configuracao_financeiro.h"
#include "backoffice/configuracao_manutencao.h"
#include "backoffice/screens/selecao_clique.h"
#include "core/classe_banner.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/conectividade.h"
#include "core/data_folder.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "payment/modulo_tef.h"
#include "payment/screens/frm_card_adquirente.h"
#include "printing/impressao_pdf.h"
#include "scales/modulo_balanca.h"
#include "shell/ganchos_inicio.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/shell_services.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_automatica_thread.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_ui.h"
#include "sync/sincronizacao_parent.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

using kv::shell::TFrmBackGround;
const char* const kUnidadeFrmConfiguracao = "frame.configuracao";
// The position of a title is its tab index. The same order is kept by the enum below, by the table
// of tap methods in the constructor and by the sequence of Montar calls, which append the pages; a
// tab inserted in one place has to be inserted in the others too.
const char* const kAbas[] = {"Impressão", "Fiscal", "Financeiro", "Formas de pagamento", "Balança", "Sincronização", "Geral"};
// Indices into both FAbas and the pages of tcConfiguracoes: abaImpressao is 0, abaFinanceiro 2 and
// abaGeral 6.
enum { abaImpressao, abaFiscal, abaFinanceiro, abaFormasPgto, abaBalanca, abaSincronizacao, abaGeral };

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Can be called from a worker: the window is looked up and touched inside the function handed to
// the main thread. The arguments are captured by value because the caller's strings may be gone by
// the time it runs. With no background window the message is dropped.
void Toast(const QString& texto, const QString& tipo, const QString& posicao = QStringLiteral("TopCentro"), int segundos = 3) {
  kv::core::RunOnMainThread([=] {
    if (auto* w = TFrmBackGround::Instance()) w->ExibirMensagemAviso(texto, tipo, posicao, segundos);
  }, false);
}

// Changes the text of the waiting overlay from either thread, in the same way as Toast. The
// administrative TEF action uses it to show progress while its worker is still running.
void Aguardando(const QString& texto) {
  kv::core::RunOnMainThread([=] {
    if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(texto);
  }, false);
}

// Unlike Toast and Aguardando this touches the window directly, so it belongs on the main thread.
// In this screen it is called from the completion callbacks of the workers, not from their bodies.
void FecharAguardando() {
  if (auto* w = TFrmBackGround::Instance()) w->FecharAguardando();
}

// The double-tap guard: the control is off for 100 ms.
void ComponentClick(QWidget* w) { kv::shell::ComponentClick(w, 100); }

// Read again at each call, so an action works on the company open at that moment. Where a worker
// needs the id, the methods below copy it before the thread starts.
std::string Empresa() { return kv::core::Usuario().DadosUsuario().EmpresaAbertaIdpk; }
// This device's id for the open company: the company load's, else the login cache's.
std::string Dispositivo() {
  const std::string d = kv::core::Empresa().DadosEmpresa().DispositivoIdpk;
  return d.empty() ? kv::core::TEmpresa::GetDispositivoIdpk(Empresa()) : d;
}

// Adds a framed group to `destino` and hands its inner layout back through `corpo`; the frame
// itself is returned for callers that hide or resize the group. The builders pass the same pointer
// again and again, so each call redirects the controls that follow into the new group. An empty
// title leaves the heading out.
QFrame* Grupo(QVBoxLayout* destino, const QString& titulo, QWidget* pai, QVBoxLayout*& corpo) {
  auto* g = new QFrame(pai);
  g->setObjectName(QStringLiteral("grupoConfiguracao"));
  corpo = new QVBoxLayout(g);
  corpo->setContentsMargins(14, 10, 14, 12);
  corpo->setSpacing(6);
  if (!titulo.isEmpty()) {
    auto* t = new QLabel(titulo, g);
    t->setObjectName(QStringLiteral("tituloGrupo"));
    t->setWordWrap(true);
    corpo->addWidget(t);
  }
  destino->addWidget(g);
  return g;
}

// A frameless, transparent area that scrolls `corpo` up and down within the height it is given.
QScrollArea* RolagemVertical(QWidget* corpo, const char* nome, QWidget* pai) {
  auto* area = new QScrollArea(pai);
  area->setObjectName(QString::fromLatin1(nome));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // setWidget turns the widget's background filling on, so the two calls that turn filling off
  // have to come after it. In the other order the body would paint an opaque background over its
  // section.
  area->setWidget(corpo);
  area->viewport()->setAutoFillBackground(false);
  corpo->setAutoFillBackground(false);
  return area;
}

// A wrapped secondary text appended to the layout. `pai` becomes the label's parent, so the label
// is freed together with the page or section it stands on.
QLabel* Nota(QVBoxLayout* l, const QString& texto, QWidget* pai) {
  auto* n = new QLabel(texto, pai);
  n->setObjectName(QStringLiteral("textoSecundario"));
  n->setWordWrap(true);
  l->addWidget(n);
  return n;
}

// The object name holds the style class, which many buttons share, so it cannot identify one of
// them. The control's own name goes into the "nomeControle" property instead.
QPushButton* Botao(const QString& texto, const char* nome, QWidget* pai, const char* estilo = "btnSecundario") {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QString::fromLatin1(estilo));
  b->setProperty("nomeControle", QString::fromLatin1(nome));
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Here the object name is the control's own name, unlike Botao, where it is the style.
QComboBox* Combo(QWidget* pai, const char* nome) {
  auto* c = new QComboBox(pai);
  c->setObjectName(QString::fromLatin1(nome));
  c->setMinimumHeight(40);
  return c;
}

// A labelled control in a form row; the label.
QLabel* Rotulado(QGridLayout* g, int linha, int coluna, const QString& rotulo, QWidget* controle) {
  // One logical row takes two grid rows, the label above its control: `linha` 1 puts the label in
  // grid row 2 and the control in grid row 3. The label takes its parent from the control, so the
  // control must already have one when it is passed in.
  auto* l = new QLabel(rotulo, controle->parentWidget());
  g->setColumnStretch(coluna, 1);
  g->addWidget(l, linha * 2, coluna);
  g->addWidget(controle, linha * 2 + 1, coluna);
  return l;
}

// Selects the entry whose whole text equals `valor`. When none does, `adicionar` decides: true
// appends the value and selects it, so a saved printer that is not listed now survives the next
// save; false leaves nothing selected, as for a baud rate outside the fixed list.
void SelecionarTexto(QComboBox* c, const std::string& valor, bool adicionar) {
  const int i = c->findText(Q(valor), Qt::MatchExactly);
  if (i >= 0) {
    c->setCurrentIndex(i);
  } else if (adicionar) {
    c->addItem(Q(valor));
    c->setCurrentIndex(c->count() - 1);
  } else {
    c->setCurrentIndex(-1);
  }
}

// The serial ports carry the device name as their data. A stored port the machine does not offer now
// (an unplugged USB adapter, a COM name from another machine) stays selected as an entry marked as not
// found, so the next save keeps it instead of storing a blank.
void SelecionarPorta(QComboBox* c, const std::string& valor) {
  // No stored port means no selection. PortaSelecionada then finds no data and falls back to the
  // current text, which is empty, so a save keeps the port blank.
  if (valor.empty()) {
    c->setCurrentIndex(-1);
    return;
  }
  // The search goes by data, not by text, because the text may carry the "not found" mark. With
  // "COM3" stored and no such port offered, the entry reads "COM3 (não encontrada)" while its data
  // stays "COM3", which is what the next save writes.
  int i = c->findData(Q(valor));
  if (i < 0) {
    // A device path present on this machine (a link to a pseudo-terminal, a port the list does not
    // name) is in use: only a missing one is marked.
    const bool presente = !valor.empty() && valor[0] == '/' && QFileInfo::exists(Q(valor));
    c->addItem(presente ? Q(valor) : Q(valor) + QStringLiteral(" (não encontrada)"), Q(valor));
    i = c->count() - 1;
  }
  c->setCurrentIndex(i);
}

// A device path ("/dev/ttyUSB0 (não encontrada)") may be wider than its combo in a 1024-pixel window:
// the combo's hint holds the whole selected entry, and its list opens as wide as its longest entry.
void MostrarPortaInteira(QComboBox* c) {
  c->setToolTip(c->currentText());
  c->view()->setTextElideMode(Qt::ElideNone);
  int largura = 0;
  // Measured with the font of the list view, since that is where the entries are drawn. The whole
  // list is measured, not the selected entry alone, and the frame on both sides plus 24 pixels is
  // added below.
  for (int i = 0; i < c->count(); ++i) largura = std::max(largura, c->view()->fontMetrics().horizontalAdvance(c->itemText(i)));
  c->view()->setMinimumWidth(largura + 2 * c->view()->frameWidth() + 24);
}

// The device of the selected port (the entry's data; the text for an entry added without one).
QString PortaSelecionada(const QComboBox* c) {
  // With nothing selected currentData is invalid, and the current text that is returned instead is
  // empty.
  const QVariant d = c->currentData();
  return d.isValid() ? d.toString() : c->currentText();
}

// An index outside the list becomes -1, nothing selected. A stored 7 for a combo of five entries
// therefore leaves it blank instead of picking an unrelated entry.
void SelecionarIndice(QComboBox* c, int i) { c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1); }

// Builds the pattern from its arguments: no extras and max 2 give "[0-9]{0,2}", while a comma as
// extra and no limit give "[0-9,]*". `extra` lands inside a character class, so a character with a
// meaning there would have to be escaped. The validator restricts typing; a text put in with
// setText is not checked by it.
QValidator* Digitos(QObject* pai, const QString& extra = {}, int max = 0) {
  const QString re = QStringLiteral("[0-9") + extra + QStringLiteral("]") +
                     (max > 0 ? QStringLiteral("{0,%1}").arg(max) : QStringLiteral("*"));
  return new QRegularExpressionValidator(QRegularExpression(re), pai);
}

// Keyboard filter of an edit whose text is a path: typed characters other than the digits are dropped
// (Backspace, Enter and the keys that type nothing pass), while a text set by the program stays whole.
class TFiltroTeclasDigitos : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the key before the edit sees it, returning false lets it through. A
  // typed "7" passes and a typed "/" is dropped; a key with no text, such as an arrow, or with an
  // unprintable one falls through to the base class.
  bool eventFilter(QObject* o, QEvent* ev) override {
    if (ev->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(ev);
      if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return false;
      const QString t = k->text();
      if (!t.isEmpty() && t.at(0).isPrint() && !(t.size() == 1 && t.at(0) >= u'0' && t.at(0) <= u'9')) return true;
    }
    return QObject::eventFilter(o, ev);
  }
};

// The illustrative scale label of a bar-code model: a cheese weighed at the counter, with the EAN-13 a
// scale prints for it ("2", the product code 00012, then the total price 23,87 or the weight 0,520 kg
// in six digits, then the check digit) drawn by zint. The digits the code carries for the model are in
// the highlight colour, as is the value they stand for on the label.
QPixmap EtiquetaBalancaIlustrativa(bool peloPeso, qreal dpr) {
  // The geometry in logical pixels: 95 modules of 2 pixels make the bars 190 wide, from x 28 to
  // 218 within the 240 of the label. The bars start at y 44 and are 56 tall, so the digits begin
  // at y 100.
  constexpr int kLargura = 240, kAltura = 124, kModulo = 2, kBarrasX = 28, kBarrasTopo = 44, kBarrasAltura = 56;
  const QString valor = peloPeso ? QStringLiteral("000520") : QStringLiteral("002387");
  const QString doze = QStringLiteral("200012") + valor;
  // The EAN-13 check digit: digits are weighted 1 and 3 in turn from the left. For the price,
  // 200012002387 sums to 49, so the digit is 1; for the weight, 200012000520 sums to 26 and gives
  // 4. The outer remainder turns a 10 into 0 when the sum is already a multiple of ten.
  int soma = 0;
  for (int i = 0; i < 12; ++i) soma += doze.at(i).digitValue() * (i % 2 ? 3 : 1);
  const QString codigo = doze + QString::number((10 - soma % 10) % 10);

  QImage img(QSize(kLargura, kAltura) * dpr, QImage::Format_ARGB32_Premultiplied);
  // The image holds `dpr` times as many pixels, and with the ratio set the painter goes on working
  // in the 240 by 124 logical size, so none of the coordinates below need scaling.
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QColor(0xC8, 0xCD, 0xD3));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0.5, 0.5, kLargura - 1, kAltura - 1), 6, 6);
  const QColor texto = kv::shell::kCorTexto, destaque(0x00, 0x7A, 0xB8);
  QFont f = p.font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(texto);
  p.drawText(QRect(10, 6, kLargura - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUEIJO MUSSARELA"));
  f.setPixelSize(11);
  f.setBold(false);
  p.setFont(f);
  // Three texts share this one row: weight at the left, price per kilo in the centre, total at the
  // right. They agree with each other: 0,520 kg at 45,90 is 23,868, shown as 23,87. Bold and
  // highlight go to the weight or to the total, whichever the code carries, so the font is reset
  // between the draws.
  const QRect linha(10, 24, kLargura - 20, 16);
  p.setPen(peloPeso ? destaque : texto);
  f.setBold(peloPeso);
  p.setFont(f);
  p.drawText(linha, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0,520 kg"));
  f.setBold(false);
  p.setFont(f);
  p.setPen(texto);
  p.drawText(linha, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("R$ 45,90/kg"));
  p.setPen(peloPeso ? texto : destaque);
  f.setBold(!peloPeso);
  p.setFont(f);
  p.drawText(linha, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("R$ 23,87"));

  // The bars: zint's modules, each kModulo pixels wide; the guard bars reach into the digits' row.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
  // Twelve digits are passed, because zint works out the check digit for this symbology itself.
  // The thirteenth digit computed above is used just for the text under the bars.
  const QByteArray dados = doze.toLatin1();
  if (z) {
    z->symbology = BARCODE_EANX;
    // zint's own text is switched off, since the digits are drawn by hand further down in two
    // colours.
    z->show_hrt = 0;
    // Results below ZINT_ERROR are successes or warnings, and both are accepted. If encoding fails
    // the bars are left out, and the label still shows its texts and digits.
    if (ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(dados.constData()), dados.size()) < ZINT_ERROR &&
        ZBarcode_Buffer_Vector(z.get(), 0) < ZINT_ERROR && z->vector) {
      // zint's units are not assumed: the left edge of the first bar and the right edge of the
      // last one are measured and taken as the full width of the symbol.
      double minX = 1e9, maxX = 0;
      for (auto* r = z->vector->rectangles; r; r = r->next) {
        minX = std::min<double>(minX, r->x);
        maxX = std::max<double>(maxX, r->x + r->width);
      }
      // An EAN-13 is 95 modules wide: 3 for the left guard, 42 for six digits, 5 for the centre
      // guard, 42 and 3 again. It begins and ends with a bar, so the measured width divided by 95
      // is one module.
      const double unidade = (maxX - minX) / 95.0;
      // Without antialiasing the bars keep hard edges at whole pixels.
      p.setRenderHint(QPainter::Antialiasing, false);
      for (auto* r = z->vector->rectangles; r; r = r->next) {
        // Converts a bar back to its module number and its width in modules. Rounding absorbs the
        // fractions in zint's coordinates, and the width is kept at one module or more so that no
        // bar vanishes.
        const int m = static_cast<int>(std::lround((r->x - minX) / unidade));
        const int w = std::max(1, static_cast<int>(std::lround(r->width / unidade)));
        // The guards occupy modules 0 to 2, 45 to 49 and 92 to 94. Their bars are drawn 6 pixels
        // longer than the others, down between the digits.
        const bool guarda = m < 3 || (m >= 45 && m < 50) || m >= 92;
        p.fillRect(QRect(kBarrasX + m * kModulo, kBarrasTopo, w * kModulo, kBarrasAltura + (guarda ? 6 : 0)), Qt::black);
      }
    }
  }
  // The digits under the bars: the first outside on the left, then two halves of six.
  QFont fd(QStringLiteral("DejaVu Sans Mono"));
  fd.setStyleHint(QFont::Monospace);
  fd.setPixelSize(12);
  p.setFont(fd);
  const int yDigitos = kBarrasTopo + kBarrasAltura;
  for (int i = 0; i < 13; ++i) {
    // The first digit stands at x 16, left of the bars. Digits 1 to 6 start at module 3 and digits
    // 7 to 12 at module 50, seven modules apiece: digit 1 is at 28 + 3 * 2 = 34 and digit 7 at 28
    // + 50 * 2 = 128.
    const int x = i == 0 ? kBarrasX - 12 : kBarrasX + ((i <= 6 ? 3 : 50) + ((i - 1) % 6) * 7) * kModulo;
    // Position 0 is the leading "2" and positions 1 to 5 are the product code; 6 to 11 are the six
    // value digits that get the highlight, and 12 is the check digit.
    const bool doValor = i >= 6 && i <= 11;
    p.setPen(doValor ? destaque : texto);
    fd.setBold(doValor);
    p.setFont(fd);
    p.drawText(QRect(x, yDigitos, i == 0 ? 10 : 7 * kModulo, 18), Qt::AlignCenter, codigo.mid(i, 1));
  }
  p.end();
  return QPixmap::fromImage(img);
}

// Beside a bar-code model's row: its illustrative label and what the code carries. Both let a click
// through to the row, which ticks the model.
void AdicionarEtiquetaIlustrativa(TLinhaOpcao* linha, int modelo) {
  // `modelo` is 1 for the price and 2 for the weight. It picks the picture and the caption and
  // also ends the object names, which keeps the two figures apart.
  auto* figura = new QWidget(linha);
  figura->setObjectName(QStringLiteral("lyEtiqueta%1").arg(modelo));
  auto* v = new QVBoxLayout(figura);
  v->setContentsMargins(0, 4, 0, 4);
  v->setSpacing(2);
  auto* img = new QLabel(figura);
  img->setObjectName(QStringLiteral("imgEtiqueta%1").arg(modelo));
  img->setPixmap(EtiquetaBalancaIlustrativa(modelo == 2, linha->devicePixelRatioF()));
  img->setFixedSize(240, 124);
  auto* legenda = new QLabel(modelo == 2 ? QStringLiteral("O código traz o peso: 0,520 kg")
                                         : QStringLiteral("O código traz o preço total: R$ 23,87"),
                             figura);
  legenda->setObjectName(QStringLiteral("txtEtiqueta%1").arg(modelo));
  legenda->setAlignment(Qt::AlignHCenter);
  legenda->setWordWrap(true);
  legenda->setStyleSheet(QStringLiteral("color: #6B7280;"));
  // A label with selectable text would take the mouse for itself. With no text interaction the
  // release reaches the row, whose mouseReleaseEvent does the ticking.
  for (auto* l : {img, legenda}) l->setTextInteractionFlags(Qt::NoTextInteraction);
  // Both models' figures one width, so that their labels stand one above the other.
  figura->setFixedWidth(280);
  v->addWidget(img, 0, Qt::AlignHCenter);
  v->addWidget(legenda);
  // The cast relies on TLinhaOpcao creating a QHBoxLayout in its constructor. The figure goes to
  // the right of the text, which holds the stretch of the row.
  static_cast<QHBoxLayout*>(linha->layout())->addWidget(figura);
}

}  // namespace

TDialogosConfiguracao& DialogosConfiguracao() {
  // Built once, on the first call, and returned by reference, so the functions can be replaced
  // from outside and the screen uses the replacements from then on. The callers in this screen
  // test a function before calling it, so an empty one is allowed.
  static TDialogosConfiguracao d = [] {
    TDialogosConfiguracao r;
    r.EscolherBanner = [](QWidget* pai) {
      QFileDialog dlg(pai, QStringLiteral("Selecione uma imagem PNG"), QString(), QStringLiteral("Arquivos PNG (*.png)"));
      dlg.setDefaultSuffix(QStringLiteral("png"));
      dlg.setFileMode(QFileDialog::ExistingFile);
      // An empty string means that the operator cancelled or chose nothing; the folder chooser
      // below reports a cancel in the same way.
      return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
    };
    r.EscolherPasta = [](QWidget* pai) {
      return QFileDialog::getExistingDirectory(pai, QStringLiteral("Selecione o diretório onde serão gerados os arquivos:"));
    };
    r.AbrirPasta = [](const QString& pasta) { return QDesktopServices::openUrl(QUrl::fromLocalFile(pasta)); };
    return r;
  }();
  return d;
}

// ---------------------------------------------------------------------------------------------- rows

namespace {

// An option row's box, drawn: a white square with a grey edge, or a blue one holding a white tick.
QPixmap CaixaOpcao(bool marcada, qreal dpr) {
  // The picture is 22 logical pixels square and drawn at the device's ratio, so it stays sharp on
  // dense displays. The frame is inset 1.5 pixels so that its 1.5 pixel stroke is not cut off at
  // the edge.
  constexpr int kLado = 22;
  QPixmap pm(QSize(kLado, kLado) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF caixa(1.5, 1.5, kLado - 3, kLado - 3);
  p.setPen(QPen(marcada ? kv::shell::kCorDestaque : QColor(0x9C, 0xA3, 0xAF), 1.5));
  p.setBrush(marcada ? kv::shell::kCorDestaque : QColor(Qt::white));
  p.drawRoundedRect(caixa, 4, 4);
  if (marcada) {
    QPen traco(Qt::white, 2.4);
    traco.setCapStyle(Qt::RoundCap);
    traco.setJoinStyle(Qt::RoundJoin);
    p.setPen(traco);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(6, 11.5), QPointF(9.5, 15), QPointF(16, 7.5)}));
  }
  return pm;
}

}  // namespace

// Both boxes, ticked and unticked, are in the layout and one of them is shown at a time; that
// visibility is the row's state and there is no separate flag. A new row starts off, through the
// Ligar call at the end.
TLinhaOpcao::TLinhaOpcao(const QString& texto, const QString& nome, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("linhaOpcao"));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(36);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(4, 2, 4, 2);
  h->setSpacing(8);
  ckTrue = new QLabel(this);
  ckTrue->setObjectName(QStringLiteral("ckTrue") + nome);
  ckTrue->setPixmap(CaixaOpcao(true, devicePixelRatioF()));
  ckFalse = new QLabel(this);
  ckFalse->setObjectName(QStringLiteral("ckFalse") + nome);
  ckFalse->setPixmap(CaixaOpcao(false, devicePixelRatioF()));
  for (auto* i : {ckTrue, ckFalse}) i->setFixedSize(24, 24);
  txtTexto = new QLabel(texto, this);
  txtTexto->setWordWrap(true);
  h->addWidget(ckTrue);
  h->addWidget(ckFalse);
  h->addWidget(txtTexto, 1);
  Ligar(false);
}

// Asks isHidden, not isVisible: isVisible is also false while the tab or a parent is hidden, and a
// save would then store the options of the other tabs as off. isHidden reports what Ligar set,
// whichever page is on show.
bool TLinhaOpcao::Ligada() const { return !ckTrue->isHidden(); }

// Sets the state without running AoMudar. Loading relies on that, and whoever calls it has to
// refresh the controls that depend on the row, as LerConfiguracoes does for the secondary printer
// and the TEF body.
void TLinhaOpcao::Ligar(bool ligada) {
  ckTrue->setVisible(ligada);
  ckFalse->setVisible(!ligada);
}

// The operator's change: the state is flipped first and AoMudar runs afterwards, because callbacks
// such as AtualizarImpressoraSec read the new state back from the row.
void TLinhaOpcao::Alternar() {
  Ligar(!Ligada());
  if (AoMudar) AoMudar(Ligada());
}

void TLinhaOpcao::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  // A press dragged off the row and released outside counts as cancelled. The enabled test keeps a
  // second release from acting while the 100 ms guard has the row off.
  if (!isEnabled() || !rect().contains(e->pos())) return;
  // With AoClicar set the row does nothing more by itself: the callback has to apply the guard and
  // call Alternar, as lyImprimirLogoClick does. Rows without it, such as the TEF switch, flip
  // here.
  if (AoClicar) {
    AoClicar();
    return;
  }
  ComponentClick(this);
  Alternar();
}

TSecaoConfiguracao::TSecaoConfiguracao(const QString& titulo, int alturaExpandida, int alturaRecolhida, QWidget* parent)
    : QFrame(parent), AlturaExpandida(alturaExpandida), AlturaRecolhida(alturaRecolhida) {
  setObjectName(QStringLiteral("grupoConfiguracao"));
  // The section keeps its own height in each state: collapsed, the header alone (the 32 px button, the
  // 1 px frame and 3 px above and below) fills it; expanded, a body taller than what is left scrolls inside.
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(14, 3, 14, 3);
  v->setSpacing(6);
  FCabecalho = new QHBoxLayout();
  auto* t = new QLabel(titulo, this);
  t->setObjectName(QStringLiteral("tituloGrupo"));
  t->setWordWrap(true);
  txtContador = new QLabel(this);
  txtContador->setObjectName(QStringLiteral("textoSecundario"));
  btnExpandir = new QPushButton(this);
  btnExpandir->setObjectName(QStringLiteral("btnCircular"));
  btnExpandir->setFixedSize(32, 32);
  btnExpandir->setCursor(Qt::PointingHandCursor);
  FCabecalho->addWidget(t, 1);
  FCabecalho->addWidget(txtContador);
  FCabecalho->addWidget(btnExpandir);
  // The header layout sits outside the scrolled body, so whatever is inserted into it stays in
  // sight when the section is collapsed. The TEF section puts its switch there.
  v->addLayout(FCabecalho);
  corpo = new QWidget(this);
  FCorpoLayout = new QVBoxLayout(corpo);
  FCorpoLayout->setContentsMargins(0, 0, 0, 0);
  FCorpoLayout->setSpacing(6);
  rolagem = RolagemVertical(corpo, "rolagemSecao", this);
  // The stretch gives the scroll area the height left over by the header, within the fixed height
  // that Expandir sets.
  v->addWidget(rolagem, 1);
  // AoClicar is looked up at the click, so it can be assigned after construction. When it is set,
  // it is responsible for calling Alternar.
  connect(btnExpandir, &QPushButton::clicked, this, [this] {
    if (AoClicar)
      AoClicar();
    else
      Alternar();
  });
  // Sections start expanded. This call also gives the button its first icon and hint and fixes the
  // first height, so it has to come after the scroll area and the button exist.
  Expandir(true);
}

// Applies a state as a whole: flag, body, icon, hint and height go together. The checkout scale
// section switches between 340 and 40 pixels, while the TEF section goes down to 97 because a note
// stays in its header.
void TSecaoConfiguracao::Expandir(bool expandir) {
  FExpandida = expandir;
  rolagem->setVisible(expandir);
  btnExpandir->setIcon(kv::shell::Icone(expandir ? QStringLiteral("bo-recolher") : QStringLiteral("bo-expandir")));
  btnExpandir->setToolTip(expandir ? QStringLiteral("Recolher") : QStringLiteral("Expandir"));
  setFixedHeight(expandir ? AlturaExpandida : AlturaRecolhida);
}

// --------------------------------------------------------------------------------------------- screen

TFrmConfiguracao::TFrmConfiguracao(QWidget* parent) : TFrmPai(parent) {
  // Builds the whole screen without reading any setting; the values come with FrameEnter. The
  // steps are ordered: the stacked widget first, then the seven pages, the footer, and last the
  // signal for tab changes.
  setObjectName(QStringLiteral("FrmConfiguracao"));
  auto* cab = new QHBoxLayout();
  cab->setContentsMargins(16, 10, 16, 0);
  auto* titulo = new QLabel(QStringLiteral("Configurações"), rcFundoMargem);
  titulo->setObjectName(QStringLiteral("tituloTela"));
  cab->addWidget(titulo, 1);
  Conteudo()->addLayout(cab);

  // The tab bar: a row of rectangles over a header-less tab control.
  auto* barra = new QHBoxLayout();
  barra->setContentsMargins(16, 6, 16, 0);
  barra->setSpacing(6);
  tcConfiguracoes = new QStackedWidget(rcFundoMargem);
  tcConfiguracoes->setObjectName(QStringLiteral("tcConfiguracoes"));
  // One tap method per tab, in the order of the enum; the click handler below picks by index. The
  // table is static, so the handlers can use it after the constructor has returned.
  static void (TFrmConfiguracao::*const taps[])() = {
      &TFrmConfiguracao::rcImpressaoTap, &TFrmConfiguracao::rcFiscalTap,         &TFrmConfiguracao::rcFinanceiroTap,
      &TFrmConfiguracao::rcFormasPgtoTap, &TFrmConfiguracao::rcBalancaTap,       &TFrmConfiguracao::rcSincronizacaoTap,
      &TFrmConfiguracao::rcGeralTap};
  for (int i = 0; i < 7; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kAbas[i]), rcFundoMargem);
    b->setObjectName(QStringLiteral("abaConfiguracao"));
    b->setCheckable(true);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, i] { (this->*taps[i])(); });
    barra->addWidget(b, 1);
    FAbas.push_back(b);
  }
  Conteudo()->addLayout(barra);
  Conteudo()->addWidget(tcConfiguracoes, 1);

  // NovaAba appends a page to the stack, so the order of these seven calls fixes the page indices.
  // MontarImpressao comes first and gets index 0, abaImpressao; two calls swapped would show the
  // wrong page for a tab.
  MontarImpressao();
  MontarFiscal();
  MontarFinanceiro();
  MontarFormasPagamento();
  MontarBalanca();
  MontarSincronizacao();
  MontarGeral();

  auto* rodape = new QHBoxLayout();
  rodape->setContentsMargins(16, 4, 16, 12);
  rodape->addStretch(1);
  btnSalvarAlteracoes = Botao(QStringLiteral("Salvar Alterações"), "btnSalvarAlteracoes", rcFundoMargem, "btnConfirmarAzul");
  btnSalvarAlteracoes->setIcon(kv::shell::Icone(QStringLiteral("bo-salvar"), Qt::white));
  btnSalvarAlteracoes->setMinimumWidth(240);
  rodape->addWidget(btnSalvarAlteracoes);
  Conteudo()->addLayout(rodape);
  connect(btnSalvarAlteracoes, &QPushButton::clicked, this, [this] { btnSalvarAlteracoesClick(); });
  ActSalvar = new QAction(this);
  ActSalvar->setShortcut(Qt::Key_F1);
  // F1 is heard while the focus is in this screen or one of its children, so it does not clash
  // with the F1 of other screens in the same window.
  ActSalvar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(ActSalvar);
  connect(ActSalvar, &QAction::triggered, this, [this] {
    // The shortcut follows the button: while the double-tap guard has the button off, F1 does
    // nothing either, and a held key cannot start a second save.
    if (btnSalvarAlteracoes->isEnabled()) btnSalvarAlteracoesClick();
  });
  // Connected after the pages were added: adding the first page already changes the current index,
  // and the handler must not run on a half-built screen.
  connect(tcConfiguracoes, &QStackedWidget::currentChanged, this, [this] { tcConfiguracoesChange(); });
  SelecionarAba(abaImpressao);
}

// Creates one tab: a scroll area holding a page with a vertical layout. The layout comes back
// through `conteudo` for the groups, and the page is returned as the parent for the controls. The
// title ends up in the object name, not on screen.
QWidget* TFrmConfiguracao::NovaAba(const QString& titulo, QVBoxLayout*& conteudo) {
  auto* area = new QScrollArea(tcConfiguracoes);
  area->setObjectName(QStringLiteral("abaConfiguracao_") + titulo);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  auto* pagina = new QWidget(area);
  conteudo = new QVBoxLayout(pagina);
  conteudo->setContentsMargins(16, 10, 16, 10);
  conteudo->setSpacing(10);
  area->setWidget(pagina);
  tcConfiguracoes->addWidget(area);
  return pagina;
}

// Builds the printing page. Local helpers create a switch row, a pair of radios and a full printer
// block, the last one called twice, for the default and for the secondary printer.
void TFrmConfiguracao::MontarImpressao() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("Impressao"), c);
  auto opcao = [this, p](QVBoxLayout* l, const char* chave, const QString& texto) {
    auto* o = new TLinhaOpcao(texto, Q(chave), p);
    o->AoClicar = [this, o] { lyImprimirLogoClick(o); };
    l->addWidget(o);
    // Registering the row under its parameter key is what connects it to the settings:
    // LerConfiguracoes switches it on for "S", and ValoresTela writes "S" or "N" back under the
    // same key.
    Opcoes[chave] = o;
    return o;
  };
  auto par = [this, p](QGridLayout* g, int linha, int coluna, const char* chave, const QString& titulo, const QString& t0,
                       const QString& t1) {
    auto* w = new QWidget(p);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* r0 = new QRadioButton(t0, w);
    auto* r1 = new QRadioButton(t1, w);
    // The group makes the two radios exclude one another. The first stands for the stored "0" and
    // goes into RadiosZero, the second for "1" and goes into RadiosUm; both maps need the key,
    // since loading looks the partner up by it.
    auto* grupo = new QButtonGroup(w);
    grupo->addButton(r0);
    grupo->addButton(r1);
    h->addWidget(r0);
    h->addWidget(r1);
    h->addStretch(1);
    RadiosZero[chave] = r0;
    RadiosUm[chave] = r1;
    // The title goes with its controls when they hide.
    QLabel* rotulo = Rotulado(g, linha, coluna, titulo, w);
    // The label lives in the grid, outside `w`, so hiding `w` alone would leave it behind.
    // AtualizarTipoImpressao reads this property to hide both.
    w->setProperty("rotulo", QVariant::fromValue(static_cast<QObject*>(rotulo)));
    return w;
  };
  // Builds one printer block and stores its widgets in the fields of the default or of the
  // secondary printer, depending on `sec`. The parameter keys of the secondary printer are the
  // same ones with the suffix "_secundaria".
  auto impressora = [&](bool sec, QVBoxLayout* l) {
    auto* g = new QGridLayout();
    g->setHorizontalSpacing(16);
    const char* tipo = sec ? "tipo_impressao_secundaria" : "tipo_impressao";
    const char* esp = sec ? "tipo_espacamento_entre_linhas_secundaria" : "tipo_espacamento_entre_linhas";
    par(g, 0, 0, tipo, QStringLiteral("Tipo de impressão"), QStringLiteral("Texto"), QStringLiteral("PDF"));
    QWidget* e = par(g, 0, 1, esp, QStringLiteral("Espaçamento entre linhas"), QStringLiteral("Normal"), QStringLiteral("Reduzido"));
    QComboBox* imp = Combo(p, sec ? "cbImpressoraSec" : "cbImpressora");
    QComboBox* mod = Combo(p, sec ? "cbModeloImpressoraSec" : "cbModeloImpressora");
    Rotulado(g, 1, 0, QStringLiteral("Impressora"), imp);
    auto* wm = new QWidget(p);
    auto* hm = new QVBoxLayout(wm);
    hm->setContentsMargins(0, 0, 0, 0);
    hm->addWidget(new QLabel(QStringLiteral("Modelo"), wm));
    mod->setParent(wm);
    hm->addWidget(mod);
    // The model box carries its own label inside `wm`, so one setVisible hides both. It spans grid
    // rows 2 and 3 in column 1, which are the label and control rows of logical row 1, and thus
    // lines up with the printer beside it.
    g->addWidget(wm, 2, 1, 2, 1);
    l->addLayout(g);
    (sec ? cbImpressoraSec : cbImpressora) = imp;
    (sec ? cbModeloImpressoraSec : cbModeloImpressora) = mod;
    (sec ? lyModeloImpressoraSec : lyModeloImpressora) = wm;
    (sec ? lyEspacamentoSec : lyEspacamento) = e;
    // clicked is not emitted by setChecked, so filling the radios from the stored settings does
    // not reload the printer lists; an operator's click does.
    connect(RadiosZero[tipo], &QRadioButton::clicked, this, [this, sec] { sec ? rbTipoTextoSecClick() : rbTipoTextoClick(); });
    connect(RadiosUm[tipo], &QRadioButton::clicked, this, [this, sec] { sec ? rbTipoPdfSecClick() : rbTipoPdfClick(); });
  };

  QVBoxLayout* l = nullptr;
  Grupo(c, QStringLiteral("Configuração de impressora padrão"), p, l);
  impressora(false, l);

  Grupo(c, QStringLiteral("Opções de impressão geral"), p, l);
  opcao(l, "imprimir_logo_empresa", QStringLiteral("Imprimir logo da empresa."));
  opcao(l, "imprimir_segunda_via_venda", QStringLiteral("Imprimir segunda via da venda."));
  opcao(l, "imprimir_venda_aut", QStringLiteral("Imprimir NFC-e/Venda automática após finalizar."));
  opcao(l, "imprimir_segunda_via_pedido", QStringLiteral("Imprimir segunda via do pedido."));

  Grupo(c, QStringLiteral("Opções de impressão de comprovantes (PIX e Cartão)"), p, l);
  // This row and the next are hidden but stay in Opcoes, so their stored values are loaded and
  // collected like the others. Their on or off state does not depend on the row being visible.
  opcao(l, "imprimir_comprov_aut_receb", QStringLiteral("Imprimir automático após o recebimento."))->hide();
  opcao(l, "pergunta_impressao_comprov", QStringLiteral("Perguntar se deseja imprimir."))->hide();
  opcao(l, "imprimir_comprov_estab", QStringLiteral("Imprimir apenas a via do estabelecimento."));
  opcao(l, "imprimir_comprov_cliente", QStringLiteral("Imprimir apenas via do cliente."));
  opcao(l, "imprimir_comprov_pix", QStringLiteral("Imprimir comprovante de PIX"));
  opcao(l, "imprimir_comprov_cartao", QStringLiteral("Imprimir comprovante de cartão"));

  Grupo(c, QStringLiteral("Opções de impressão de crediário"), p, l);
  opcao(l, "imprimir_comprovante_crediario_aut",
        QStringLiteral("Imprimir o comprovante de crediário automático ao imprimir a venda."));
  opcao(l, "imprimir_carne_aut", QStringLiteral("Imprime o carnê automático ao imprimir a venda."));
  opcao(l, "imprimir_segunda_via_comprovante_crediario", QStringLiteral("Imprimir segunda via do comprovante de crediário."));
  opcao(l, "imprimir_segunda_via_venda_crediario",
        QStringLiteral("Imprimir segunda via da venda junto com o comprovante de crediário"));

  // The frame is kept because AtualizarImpressoraSec changes its height: 78 pixels with the switch
  // off, 300 with it on.
  grpImpressoraSec = Grupo(c, QStringLiteral("Configuração de impressora secundária"), p, l);
  // The group keeps its own height: off, its title and switch row fill it; on, the settings scroll
  // inside it.
  l->setContentsMargins(14, 6, 14, 6);
  l->setSpacing(4);
  {
    TLinhaOpcao* sec = opcao(l, "imprimir_impressora_secundaria", QStringLiteral("Imprimir documentos em impressora secundária."));
    // Shows or hides the printer block when the operator flips the switch. LerConfiguracoes calls
    // the same method itself, because Ligar does not trigger AoMudar.
    sec->AoMudar = [this](bool) { AtualizarImpressoraSec(); };
    // Replaces the click handler that `opcao` has just set. The new one finds the same row through
    // its key in Opcoes and ends in the same toggle.
    sec->AoClicar = [this] { lyImprimirImpressoraSecClick(); };
  }
  lyImpressoraSecConfig = new QWidget(grpImpressoraSec);
  auto* ls = new QVBoxLayout(lyImpressoraSecConfig);
  ls->setContentsMargins(0, 0, 0, 0);
  impressora(true, ls);
  auto* sub = new QLabel(QStringLiteral("Selecione quais documentos serão impressos na impressora secundária"), p);
  sub->setWordWrap(true);
  ls->addWidget(sub);
  opcao(ls, "imprimir_comprov_crediario_impressora_secundaria", QStringLiteral("Comprovante de crediário"));
  // The scroll area's object name is looked up again by AtualizarImpressoraSec, so the two have to
  // stay equal.
  l->addWidget(RolagemVertical(lyImpressoraSecConfig, "rolagemImpressoraSec", grpImpressoraSec), 1);

  Grupo(c, QStringLiteral("Configuração dos dados da empresa na impressão"), p, l);
  lyUsarDadosEmpresaImpressao =
      new TLinhaOpcao(QStringLiteral("Usar e alterar dados da empresa para impressão sem vinculo fiscal"),
                      QStringLiteral("UsarDadosEmpresaImpressao"), p);
  // lyDadosEmpresa is created a few statements further down. The callback reads the field when the
  // row is flipped, by which time it is set.
  lyUsarDadosEmpresaImpressao->AoMudar = [this](bool on) { lyDadosEmpresa->setEnabled(on); };
  lyUsarDadosEmpresaImpressao->AoClicar = [this] { lyUsarDadosEmpresaImpressaoClick(); };
  l->addWidget(lyUsarDadosEmpresaImpressao);
  lyDadosEmpresa = new QWidget(p);
  auto* ld = new QVBoxLayout(lyDadosEmpresa);
  ld->setContentsMargins(0, 0, 0, 0);
  auto* abas = new QHBoxLayout();
  tcDadosEmpresa = new QStackedWidget(lyDadosEmpresa);
  const QString nomesAbas[] = {QStringLiteral("Geral"), QStringLiteral("Endereço"), QStringLiteral("Contato")};
  // One inner list per sub-tab, in the order of `nomesAbas`. The first member of a pair is the
  // column name and becomes the key in EditsEmpresa; PreencherDadosEmitenteCadastro uses the same
  // thirteen keys, so a field renamed here has to be renamed there.
  const std::vector<std::vector<std::pair<const char*, QString>>> campos = {
      {{"emi_nome_fantasia", QStringLiteral("Apelido / Nome Fantasia")},
       {"emi_cnpj_cpf", QStringLiteral("Documento (CPF/CNPJ)")},
       {"emi_ie_rg", QStringLiteral("RG / IE")},
       {"emi_nome_razaosocial", QStringLiteral("Nome / Razão Social")}},
      {{"emi_logradouro", QStringLiteral("Endereço")},
       {"emi_logradouro_numero", QStringLiteral("Número")},
       {"emi_complemento", QStringLiteral("Complemento")},
       {"emi_bairro", QStringLiteral("Bairro")},
       {"emi_cidade", QStringLiteral("Cidade")},
       {"emi_uf", QStringLiteral("UF")},
       {"emi_cep", QStringLiteral("CEP")}},
      {{"emi_telefone", QStringLiteral("Telefone")}, {"emi_email", QStringLiteral("E-mail")}}};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(nomesAbas[i], lyDadosEmpresa);
    b->setObjectName(QStringLiteral("abaConfiguracao"));
    b->setCheckable(true);
    b->setMinimumHeight(40);
    connect(b, &QPushButton::clicked, this, [this, i] {
      if (i == 0) rcDadosTap();
      else if (i == 1) rcEnderecoTap();
      else rcContatoTap();
    });
    abas->addWidget(b);
    FAbasEmpresa.push_back(b);
    auto* pg = new QWidget(tcDadosEmpresa);
    auto* g = new QGridLayout(pg);
    g->setHorizontalSpacing(16);
    int n = 0;
    for (const auto& [col, rotulo] : campos[i]) {
      auto* e = new QLineEdit(pg);
      e->setObjectName(Q(col));
      e->setMinimumHeight(40);
      const std::string k = col;
      // The postal code and the street number take digits alone; the document, the RG/IE and the
      // phone also take a comma. The remaining fields are free text.
      if (k == "emi_cep" || k == "emi_logradouro_numero") e->setValidator(Digitos(e));
      if (k == "emi_cnpj_cpf" || k == "emi_ie_rg" || k == "emi_telefone") e->setValidator(Digitos(e, QStringLiteral(",")));
      if (k == "emi_cnpj_cpf" || k == "emi_ie_rg") {
        // Disabled against typing, but still filled from the company's record and still collected
        // by ValoresTela, so a save passes the shown value on.
        e->setEnabled(false);
        e->setToolTip(k == "emi_cnpj_cpf" ? QStringLiteral("O documento da empresa não é possível alterar.")
                                          : QStringLiteral("O RG/IE da empresa não é possível alterar."));
      }
      EditsEmpresa[k] = e;
      // Fields fill the grid two to a row. In the address tab "emi_cidade" is the fifth, n = 4, so
      // it lands in logical row 2, column 0, which Rotulado turns into grid rows 4 and 5.
      Rotulado(g, n / 2, n % 2, rotulo, e);
      ++n;
    }
    tcDadosEmpresa->addWidget(pg);
  }
  // Nothing has been clicked yet, so the first sub-tab is marked by hand to match the page that
  // the stack shows at the start.
  FAbasEmpresa[0]->setChecked(true);
  ld->addLayout(abas);
  ld->addWidget(tcDadosEmpresa);
  Nota(ld, QStringLiteral("Esses dados serão impressos no cabeçalho das impressões, exceto documentos fiscais."), lyDadosEmpresa);
  btnPreencherDadosEmitente = Botao(QStringLiteral("Preencher dados do cadastro da empresa"), "btnPreencherDadosEmitenteCadastro", lyDadosEmpresa);
  connect(btnPreencherDadosEmitente, &QPushButton::clicked, this, [this] { btnPreencherDadosEmitenteCadastroTap(); });
  ld->addWidget(btnPreencherDadosEmitente, 0, Qt::AlignLeft);
  l->addWidget(lyDadosEmpresa);

  Grupo(c, QString(), p, l)->hide();
  c->addStretch(1);
}

// Builds the fiscal page. The labels for environment, series, number and validity are created
// empty here, and CarregarFiscal fills them and decides which certificate buttons are usable.
void TFrmConfiguracao::MontarFiscal() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("Fiscal"), c);
  QVBoxLayout* l = nullptr;
  Grupo(c, QStringLiteral("Comunicação com a SEFAZ"), p, l);
  l->addWidget(new QLabel(QStringLiteral("Tempo máximo de espera pela SEFAZ durante o envio da NFC-e. \r\nInforme o tempo em segundos."), p));
  auto* e = new QLineEdit(p);
  e->setObjectName(QStringLiteral("edtTimeoutSefaz"));
  e->setValidator(Digitos(e));
  e->setMaximumWidth(200);
  e->setMinimumHeight(40);
  // Kept under the parameter's key, like the other edits in this map: the text is loaded from it
  // and saved to it unchanged. btnSalvarAlteracoesTap also uses the key to put the focus on a
  // refused field.
  Edits["timeout_sefaz"] = e;
  new TSelecaoAoClicar(e, 10, [this] { edtTimeoutSefazClick(); });
  l->addWidget(e);
  Nota(l, QStringLiteral("Mínimo 5 segundos"), p);

  Grupo(c, QStringLiteral("Sequencia Fiscal vinculada"), p, l);
  txtAmbiente = new QLabel(p);
  txtAmbiente->setObjectName(QStringLiteral("textoDestaque"));
  txtSerie = new QLabel(p);
  txtNumero = new QLabel(p);
  l->addWidget(txtAmbiente);
  l->addWidget(txtSerie);
  l->addWidget(txtNumero);

  Grupo(c, QStringLiteral("Certificado Digital"), p, l);
  rcAvisoCertificado = new QLabel(
      QStringLiteral("Não foi possível carregar o certificado! Verifique se existe certificado digital carregado no KorvessaWeb."), p);
  rcAvisoCertificado->setObjectName(QStringLiteral("notaAtencao"));
  rcAvisoCertificado->setWordWrap(true);
  l->addWidget(rcAvisoCertificado);
  txtValidadeCertificado = new QLabel(p);
  l->addWidget(txtValidadeCertificado);
  auto* h = new QHBoxLayout();
  btnInformacoesCertificado = Botao(QStringLiteral("Informações Certificado"), "btnInformacoesCertificado", p);
  btnStatusServico = Botao(QStringLiteral("Status Serviço"), "btnStatusServico", p);
  h->addWidget(btnInformacoesCertificado);
  h->addWidget(btnStatusServico);
  h->addStretch(1);
  l->addLayout(h);
  connect(btnInformacoesCertificado, &QPushButton::clicked, this, [this] { btnInformacoesCertificadoTap(); });
  // An A3 certificate on a token or smart card of this machine, chosen from the system's store.
  Nota(l, QStringLiteral("Certificado A3: escolha um certificado do token ou cartão conectado a este dispositivo."), p);
  auto* ht = new QHBoxLayout();
  // These two work on the machine's own certificate. The remove button is shown by CarregarFiscal
  // when a token certificate is configured, and both refresh the page after their worker ends.
  btnCertificadoToken = Botao(QStringLiteral("Certificado do Token (A3)"), "btnCertificadoToken", p);
  btnRemoverCertificadoToken = Botao(QStringLiteral("Deixar de usar o Token"), "btnRemoverCertificadoToken", p);
  ht->addWidget(btnCertificadoToken);
  ht->addWidget(btnRemoverCertificadoToken);
  ht->addStretch(1);
  l->addLayout(ht);
  connect(btnCertificadoToken, &QPushButton::clicked, this, [this] { btnCertificadoTokenTap(); });
  connect(btnRemoverCertificadoToken, &QPushButton::clicked, this, [this] { btnRemoverCertificadoTokenTap(); });
  connect(btnStatusServico, &QPushButton::clicked, this, [this] { btnStatusServicoTap(); });

  Grupo(c, QStringLiteral("Atualização de NCM's"), p, l);
  Nota(l, QStringLiteral("Atualização de NCM's vinculados a UF da empresa."), p);
  btnAtualizarNcm = Botao(QStringLiteral("Atualizar NCM's"), "btnAtualizarNcm", p);
  l->addWidget(btnAtualizarNcm, 0, Qt::AlignLeft);
  connect(btnAtualizarNcm, &QPushButton::clicked, this, [this] { btnAtualizarNcmTap(); });
  c->addStretch(1);
}

// Builds the finance page: cash accounts, card machines and the TEF section. Just the empty
// containers are made here; cards and combo entries are read by tcConfiguracoesChange when the tab
// is first shown after an entry.
void TFrmConfiguracao::MontarFinanceiro() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("Financeiro"), c);
  // Creates a horizontal strip for cards inside a section and returns the widget that holds them.
  // Its layout ends in a stretch, which keeps the cards at the left and which AdicionarCartao
  // counts on.
  auto faixa = [p](TSecaoConfiguracao* s, int altura) {
    auto* area = new QScrollArea(s->corpo);
    area->setMinimumHeight(altura);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The strip moves sideways only; a second vertical bar here would compete with the scrolling
    // of the section around it.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* w = new QWidget(area);
    // Each card keeps 2 px on all four sides: 2 at the strip's edges, 4 between two cards.
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(4);
    h->addStretch(1);
    area->setWidget(w);
    area->viewport()->setAutoFillBackground(false);
    w->setAutoFillBackground(false);
    s->Corpo()->addWidget(area);
    return w;
  };
  secContaCaixa = new TSecaoConfiguracao(QStringLiteral("Selecione a conta caixa padrão"), 150, 40, p);
  hsContaCaixa = faixa(secContaCaixa, 94);
  c->addWidget(secContaCaixa);
  secPos = new TSecaoConfiguracao(QStringLiteral("Selecione a maquininha POS que deseja gerar as cobranças"), 135, 40, p);
  hsPos = faixa(secPos, 92);
  c->addWidget(secPos);
  secContaCaixa->AoClicar = [this] { SvgExpandeContaCaixaClick(); };
  secPos->AoClicar = [this] { svgExpandePosClick(); };

  secTef = new TSecaoConfiguracao(QStringLiteral("Configurações do TEF"), 480, 97, p);
  // No AoClicar is set on this row, so TLinhaOpcao handles the click by itself: guard, flip, then
  // AoMudar, which enables or disables the TEF body.
  swUsaTef = new TLinhaOpcao(QStringLiteral("Usar TEF"), QStringLiteral("UsaTef"), secTef);
  swUsaTef->AoMudar = [this](bool) { swUsaTefSwitch(); };
  // Index 1 is between the title and the counter, left of the expand button.
  secTef->Cabecalho()->insertWidget(1, swUsaTef);
  // The note belongs to the header: it stays in sight with the section collapsed.
  auto* notaTef = new QLabel(QStringLiteral("Para configurar e utilizar o TEF, ative a opção e configure as contas para movimentação financeira!"), secTef);
  notaTef->setObjectName(QStringLiteral("textoSecundario"));
  notaTef->setWordWrap(true);
  // Index 1 is between the header and the scrolled body. Being outside the body, the note is not
  // hidden with it, which is why this section's collapsed height is 97 and not 40.
  static_cast<QVBoxLayout*>(secTef->layout())->insertWidget(1, notaTef);
  // Everything that depends on the TEF switch is put in this one widget, so enabling or disabling
  // it takes a single call.
  lyCorpoTef = new QWidget(secTef->corpo);
  auto* lt = new QVBoxLayout(lyCorpoTef);
  lt->setContentsMargins(0, 0, 0, 0);
  auto* hb = new QHBoxLayout();
  btnAdministrativo = Botao(QStringLiteral("Painel administrativo (Instalação)"), "btnAdministrativo", lyCorpoTef);
  btnTestarTef = Botao(QStringLiteral("Testar TEF"), "btnTestarTef", lyCorpoTef);
  btnExcluirConfigTef = Botao(QStringLiteral("Excluir configurações do TEF"), "btnExcluirConfigTef", lyCorpoTef);
  for (auto* b : {btnAdministrativo, btnTestarTef, btnExcluirConfigTef}) hb->addWidget(b);
  hb->addStretch(1);
  lt->addLayout(hb);
  auto* g = new QGridLayout();
  g->setHorizontalSpacing(16);
  auto* pdc = new QLineEdit(lyCorpoTef);
  pdc->setObjectName(QStringLiteral("edtPdcTef"));
  pdc->setValidator(Digitos(pdc));
  pdc->setMinimumHeight(40);
  Edits["pdc_tef"] = pdc;
  Rotulado(g, 0, 0, QStringLiteral("Ponto de captura | Check-out"), pdc);
  edtCnpjInstalacaoTef = new QLineEdit(lyCorpoTef);
  edtCnpjInstalacaoTef->setObjectName(QStringLiteral("edtCnpjInstalacaoTef"));
  edtCnpjInstalacaoTef->hide();
  cbAdquirentes = Combo(lyCorpoTef, "cbAdquirentes");
  cbContaFinanceiraTef = Combo(lyCorpoTef, "cbContaFinanceiraTef");
  Rotulado(g, 1, 0, QStringLiteral("Informe sua adquirente"), cbAdquirentes);
  Rotulado(g, 1, 1, QStringLiteral("Informe a conta financeira"), cbContaFinanceiraTef);
  btnAdicionarContaAdquirente = Botao(QStringLiteral("Adicionar/Atualizar"), "btnAdicionarContaAdquirente", lyCorpoTef, "btnConfirmarAzul");
  // Grid row 3 is the control row of logical row 1, so the button stands level with the two
  // combos, under no label of its own.
  g->addWidget(btnAdicionarContaAdquirente, 3, 2);
  lt->addLayout(g);
  lt->addWidget(new QLabel(QStringLiteral("Adquirentes com conta ja selecionada."), lyCorpoTef));
  auto* area = new QScrollArea(lyCorpoTef);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setMinimumHeight(70);
  hsAdquirentes = new QWidget(area);
  auto* ha = new QHBoxLayout(hsAdquirentes);
  ha->setContentsMargins(2, 2, 2, 2);
  ha->setSpacing(4);
  // The trailing stretch is required here as well: AdicionarCartao inserts in front of the last
  // layout item.
  ha->addStretch(1);
  area->setWidget(hsAdquirentes);
  lt->addWidget(area);
  Nota(lt, QStringLiteral("Informe a conta financeira que irá movimentar quando selecionada a adquirente na cobrança de cartão."), lyCorpoTef);
  secTef->Corpo()->addWidget(lyCorpoTef);
  c->addWidget(secTef);
  secTef->AoClicar = [this] { svgExpandeTefClick(); };
  c->addStretch(1);

  connect(btnTestarTef, &QPushButton::clicked, this, [this] { btnTestarTefClick(); });
  connect(btnAdministrativo, &QPushButton::clicked, this, [this] { btnAdministrativoClick(); });
  connect(btnExcluirConfigTef, &QPushButton::clicked, this, [this] { btnExcluirConfigTefClick(); });
  connect(btnAdicionarContaAdquirente, &QPushButton::clicked, this, [this] { btnAdicionarContaAdquirenteClick(); });
}

// A page with one option. Registering it in Opcoes is enough for loading and saving, as for the
// printing options.
void TFrmConfiguracao::MontarFormasPagamento() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("FormasPagamento"), c);
  QVBoxLayout* l = nullptr;
  Grupo(c, QStringLiteral("Configurações das formas de pagamento"), p, l);
  auto* o = new TLinhaOpcao(QStringLiteral("Utilizar forma de pagamento vale crédito."), QStringLiteral("utilizar_vale_credito"), p);
  o->AoClicar = [this, o] { lyImprimirLogoClick(o); };
  l->addWidget(o);
  Opcoes["utilizar_vale_credito"] = o;
  c->addStretch(1);
}

// Builds the scale page in three parts: the checkout scale with its connection test, the file for
// the back-office scales and the reading of scale bar codes. The scale models and the ports are
// filled later, by LerConfiguracoes.
void TFrmConfiguracao::MontarBalanca() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("Balanca"), c);
  secBalCkt = new TSecaoConfiguracao(QStringLiteral("Configuração da balança de checkout"), 340, 40, p);
  auto* g = new QGridLayout();
  g->setHorizontalSpacing(16);
  cbModeloBalancaCkt = Combo(secBalCkt->corpo, "cbModeloBalancaCkt");
  cbPortaSerialBalCheckout = Combo(secBalCkt->corpo, "cbPortaSerialBalCheckout");
  connect(cbPortaSerialBalCheckout, &QComboBox::currentIndexChanged, this,
          [this] { MostrarPortaInteira(cbPortaSerialBalCheckout); });
  cbBaudRateBalCheckout = Combo(secBalCkt->corpo, "cbBaudRateBalCheckout");
  // Stored and looked up by text, as the data bits are, so "9600" is the saved value and entries
  // may be added anywhere in the list.
  cbBaudRateBalCheckout->addItems({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600"});
  cbDataBitsBalCheckout = Combo(secBalCkt->corpo, "cbDataBitsBalCheckout");
  cbDataBitsBalCheckout->addItems({"5", "6", "7", "8"});
  cbParityBalCheckout = Combo(secBalCkt->corpo, "cbParityBalCheckout");
  // Stored by position, not by text: "even" is saved as "2". The stop bits and the handshaking
  // follow the same rule, so reordering these lists or inserting in the middle would change the
  // meaning of settings already saved.
  cbParityBalCheckout->addItems({"none", "odd", "even", "mark", "space"});
  cbStopBitsBalCheckout = Combo(secBalCkt->corpo, "cbStopBitsBalCheckout");
  cbStopBitsBalCheckout->addItems({"s1", "s1,5", "s2"});
  cbHandshakingBalCheckout = Combo(secBalCkt->corpo, "cbHandshakingBalCheckout");
  cbHandshakingBalCheckout->addItems({"Nenhum", "XON/XOFF", "RTS/CTS", "DTR/DSR"});
  auto* to = new QLineEdit(secBalCkt->corpo);
  to->setObjectName(QStringLiteral("edtTimeOutBalCheckout"));
  // One digit at most, so the time-out can be typed from 0 to 9 seconds, or left empty.
  to->setValidator(Digitos(to, {}, 1));
  to->setMinimumHeight(40);
  Edits["timeout_balanca_ckt"] = to;
  Rotulado(g, 0, 0, QStringLiteral("Balança:"), cbModeloBalancaCkt);
  Rotulado(g, 0, 1, QStringLiteral("Porta Serial:"), cbPortaSerialBalCheckout);
  Rotulado(g, 0, 2, QStringLiteral("Baud Rate:"), cbBaudRateBalCheckout);
  Rotulado(g, 0, 3, QStringLiteral("Data Bits:"), cbDataBitsBalCheckout);
  Rotulado(g, 1, 0, QStringLiteral("Parity:"), cbParityBalCheckout);
  Rotulado(g, 1, 1, QStringLiteral("Stop Bits:"), cbStopBitsBalCheckout);
  Rotulado(g, 1, 2, QStringLiteral("Handshaking:"), cbHandshakingBalCheckout);
  Rotulado(g, 1, 3, QStringLiteral("Time-Out: (Informe em segundos)"), to);
  secBalCkt->Corpo()->addLayout(g);
  auto* teste = new QLabel(QStringLiteral("Teste de comunicação com a balança"), secBalCkt->corpo);
  teste->setObjectName(QStringLiteral("tituloGrupo"));
  secBalCkt->Corpo()->addWidget(teste);
  auto* ht = new QHBoxLayout();
  btnAtivarBalCheckout = Botao(QStringLiteral("Ativar teste"), "btnAtivarBalCheckout", secBalCkt->corpo);
  btnDesativarBalCheckout = Botao(QStringLiteral("Desativar teste"), "btnDesativarBalCheckout", secBalCkt->corpo);
  btnLerPeso = Botao(QStringLiteral("Ler peso"), "btnLerPeso", secBalCkt->corpo);
  // Closing the test and reading a weight make sense once the scale is open. AtivarBalancaTeste
  // enables both and disables the activate button.
  btnDesativarBalCheckout->setEnabled(false);
  btnLerPeso->setEnabled(false);
  edtPeso = new QLineEdit(secBalCkt->corpo);
  edtPeso->setObjectName(QStringLiteral("edtPeso"));
  edtPeso->setReadOnly(true);
  edtPeso->setMaximumWidth(140);
  edtPeso->setMinimumHeight(40);
  for (auto* b : {btnAtivarBalCheckout, btnDesativarBalCheckout, btnLerPeso}) ht->addWidget(b);
  ht->addWidget(new QLabel(QStringLiteral("Peso:"), secBalCkt->corpo));
  ht->addWidget(edtPeso);
  ht->addStretch(1);
  secBalCkt->Corpo()->addLayout(ht);
  secBalCkt->Corpo()->addWidget(new QLabel(QStringLiteral("Mensagem:"), secBalCkt->corpo));
  mmMensagemBalCkt = new QPlainTextEdit(secBalCkt->corpo);
  mmMensagemBalCkt->setObjectName(QStringLiteral("mmMensagemBalCkt"));
  mmMensagemBalCkt->setReadOnly(true);
  mmMensagemBalCkt->setMaximumHeight(60);
  secBalCkt->Corpo()->addWidget(mmMensagemBalCkt);
  Nota(secBalCkt->Corpo(), QStringLiteral("Lembre-se de salvar após configurar e testar a comunicação."), secBalCkt->corpo);
  c->addWidget(secBalCkt);

  secBalRet = new TSecaoConfiguracao(QStringLiteral("Geração de arquivo para balança retaguarda"), 285, 40, p);
  Nota(secBalRet->Corpo(), QStringLiteral("Apenas para produtos que usam balança."), secBalRet->corpo);
  auto* gr = new QGridLayout();
  gr->setHorizontalSpacing(16);
  cbModeloBalancaRetaguarda = Combo(secBalRet->corpo, "cbModeloBalancaRetaguarda");
  Rotulado(gr, 0, 0, QStringLiteral("Balança:"), cbModeloBalancaRetaguarda);
  auto* wp = new QWidget(secBalRet->corpo);
  auto* hp = new QHBoxLayout(wp);
  hp->setContentsMargins(0, 0, 0, 0);
  auto* pasta = new QLineEdit(wp);
  pasta->setObjectName(QStringLiteral("edtDiretorioArquivoBal"));
  // A key filter and not a digits validator, because the edit holds a folder path that the program
  // sets. The filter has the edit as its parent and is freed with it.
  pasta->installEventFilter(new TFiltroTeclasDigitos(pasta));
  pasta->setMinimumHeight(40);
  Edits["caminho_arquivo_balanca_ret"] = pasta;
  rcBuscarCaminhoBalRet = new QPushButton(wp);
  rcBuscarCaminhoBalRet->setObjectName(QStringLiteral("btnCircular"));
  rcBuscarCaminhoBalRet->setIcon(kv::shell::Icone(QStringLiteral("bo-pasta")));
  rcBuscarCaminhoBalRet->setFixedSize(40, 40);
  rcBuscarCaminhoBalRet->setToolTip(QStringLiteral("Selecionar pasta"));
  hp->addWidget(pasta, 1);
  hp->addWidget(rcBuscarCaminhoBalRet);
  Rotulado(gr, 0, 1, QStringLiteral("Diretório onde serão gerados os arquivos"), wp);
  auto* wsetor = new QWidget(secBalRet->corpo);
  auto* hs = new QHBoxLayout(wsetor);
  hs->setContentsMargins(0, 0, 0, 0);
  rbSetorGeral = new QRadioButton(QStringLiteral("Geral"), wsetor);
  rbSetorGeral->setObjectName(QStringLiteral("rbSetorGeral"));
  rbSetorCategoria = new QRadioButton(QStringLiteral("Por categoria dos produtos"), wsetor);
  rbSetorCategoria->setObjectName(QStringLiteral("rbSetorCategoria"));
  auto* bg = new QButtonGroup(wsetor);
  bg->addButton(rbSetorGeral);
  bg->addButton(rbSetorCategoria);
  hs->addWidget(rbSetorGeral);
  hs->addWidget(rbSetorCategoria);
  // This pair was laid out by hand, so it is entered in the two radio maps here: "0" is one
  // general sector, "1" a sector per product category. btnGerarArquivoBalRetaguardaTap reads the
  // second one.
  RadiosZero["setor_produtos"] = rbSetorGeral;
  RadiosUm["setor_produtos"] = rbSetorCategoria;
  Rotulado(gr, 1, 0, QStringLiteral("Departamento/Setor dos produtos"), wsetor);
  auto* setor = new QLineEdit(secBalRet->corpo);
  setor->setObjectName(QStringLiteral("edtCodSetorGeral"));
  setor->setValidator(Digitos(setor, {}, 2));
  setor->setMinimumHeight(40);
  Edits["codigo_setor_geral"] = setor;
  Rotulado(gr, 1, 1, QStringLiteral("Código do departamento/setor geral:"), setor);
  secBalRet->Corpo()->addLayout(gr);
  auto* hb = new QHBoxLayout();
  btnGerarArquivoBalRetaguarda = Botao(QStringLiteral("Gerar arquivo"), "btnGerarArquivoBalRetaguarda", secBalRet->corpo, "btnConfirmarAzul");
  btnAbrirCaminhoArqBal = Botao(QStringLiteral("Abrir pasta dos arquivos"), "btnAbrirCaminhoArqBal", secBalRet->corpo);
  hb->addWidget(btnGerarArquivoBalRetaguarda);
  hb->addWidget(btnAbrirCaminhoArqBal);
  hb->addStretch(1);
  secBalRet->Corpo()->addLayout(hb);
  c->addWidget(secBalRet);

  QVBoxLayout* l = nullptr;
  Grupo(c, QStringLiteral("Configuração de busca do produto na venda"), p, l);
  l->addWidget(new QLabel(QStringLiteral("Tamanho do código do produto na balança:"), p));
  auto* tam = new QLineEdit(p);
  tam->setObjectName(QStringLiteral("EdtTamanhoCodigoBalanca"));
  // Accepts a single 4, 5 or 6, or nothing at all.
  tam->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[456]?")), tam));
  tam->setMaximumWidth(120);
  tam->setMinimumHeight(40);
  Edits["tamanho_codigo_balanca"] = tam;
  l->addWidget(tam);
  Nota(l, QStringLiteral("Preencher com a quantidade de digitos que o código do produto esta configurado no programa da balança."), p);
  Nota(l, QStringLiteral("Imagem da etiqueta é ilustrativa, apenas para mostrar a diferença entre os dois modelos de código de barras."), p);
  Nota(l, QStringLiteral("Informe o mesmo modelo de código de barras configurado no software da balança"), p);
  LyCodBarras1 = new TLinhaOpcao(QStringLiteral("Modelo 1 - Cód. barras pelo preço total"), QStringLiteral("CodBarras1"), p);
  LyCodBarras2 = new TLinhaOpcao(QStringLiteral("Modelo 2 - Cód. barras pelo peso"), QStringLiteral("CodBarras2"), p);
  // The constructor derived "ckTrueCodBarras1" and similar names from the row's name; these four
  // calls replace them.
  LyCodBarras1->ckTrue->setObjectName(QStringLiteral("CheckTrue1"));
  LyCodBarras1->ckFalse->setObjectName(QStringLiteral("CheckFalse1"));
  LyCodBarras2->ckTrue->setObjectName(QStringLiteral("CheckTrue2"));
  LyCodBarras2->ckFalse->setObjectName(QStringLiteral("CheckFalse2"));
  // Ticking one model unticks the other; ticking the ticked one leaves neither.
  LyCodBarras1->AoMudar = [this](bool on) {
    if (on) LyCodBarras2->Ligar(false);
  };
  LyCodBarras2->AoMudar = [this](bool on) {
    if (on) LyCodBarras1->Ligar(false);
  };
  AdicionarEtiquetaIlustrativa(LyCodBarras1, 1);
  AdicionarEtiquetaIlustrativa(LyCodBarras2, 2);
  // Set after AoMudar, but the order does not matter: the click goes to AoClicar, which toggles
  // the row, and the toggle then runs AoMudar to untick the other model.
  LyCodBarras1->AoClicar = [this] { LyCodBarras1Click(); };
  LyCodBarras2->AoClicar = [this] { LyCodBarras2Click(); };
  l->addWidget(LyCodBarras1);
  l->addWidget(LyCodBarras2);
  c->addStretch(1);

  connect(btnAtivarBalCheckout, &QPushButton::clicked, this, [this] { btnAtivarBalCheckoutTap(); });
  secBalCkt->AoClicar = [this] { svgReduzBalCktClick(); };
  secBalRet->AoClicar = [this] { svgReduzBalRetClick(); };
  connect(btnDesativarBalCheckout, &QPushButton::clicked, this, [this] { btnDesativarBalCheckoutTap(); });
  connect(btnLerPeso, &QPushButton::clicked, this, [this] { btnLerPesoTap(); });
  connect(btnGerarArquivoBalRetaguarda, &QPushButton::clicked, this, [this] { btnGerarArquivoBalRetaguardaTap(); });
  connect(btnAbrirCaminhoArqBal, &QPushButton::clicked, this, [this] { btnAbrirCaminhoArqBalTap(); });
  connect(rcBuscarCaminhoBalRet, &QPushButton::clicked, this, [this] { rcBuscarCaminhoBalRetTap(); });
}

// Builds the synchronisation page: whether and when a finished sale is sent, the interval of the
// automatic run and the button that opens the manual one.
void TFrmConfiguracao::MontarSincronizacao() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("Sincronizacao"), c);
  QVBoxLayout* l = nullptr;
  Grupo(c, QStringLiteral("Configurações de sincronização"), p, l);
  auto* o = new TLinhaOpcao(QStringLiteral("Sincronizar venda/pedido automaticamente após finalizar."),
                            QStringLiteral("sincronizar_venda_automatica"), p);
  Opcoes["sincronizar_venda_automatica"] = o;
  o->AoClicar = [this, o] { lyImprimirLogoClick(o); };
  l->addWidget(o);
  auto* w = new QWidget(p);
  auto* h = new QVBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(new QLabel(QStringLiteral("Quando sincronizar?"), w));
  auto* r0 = new QRadioButton(QStringLiteral("Depois de finalizar e imprimir a venda."), w);
  auto* r1 = new QRadioButton(QStringLiteral("Antes de gerar a impressão da venda."), w);
  auto* bg = new QButtonGroup(w);
  bg->addButton(r0);
  bg->addButton(r1);
  h->addWidget(r0);
  h->addWidget(r1);
  // The stored "0" sends after the sale is finished and printed, "1" before the printout is made.
  RadiosZero["quando_sincronizar_venda_automatica"] = r0;
  RadiosUm["quando_sincronizar_venda_automatica"] = r1;
  l->addWidget(w);

  Grupo(c, QStringLiteral("Sincronização automática"), p, l);
  l->addWidget(new QLabel(QStringLiteral("Informe em minutos o intervalo de tempo que o PDV vai sincronizar automaticamente."), p));
  auto* e = new QLineEdit(p);
  e->setObjectName(QStringLiteral("edtIntervaloSincAuto"));
  e->setValidator(Digitos(e));
  e->setMaximumWidth(200);
  e->setMinimumHeight(40);
  // In minutes. After a save the text also goes to the running synchronisation thread, so a new
  // interval applies without a restart.
  Edits["intervalo_tempo_sincronizacao_automatica"] = e;
  new TSelecaoAoClicar(e, 10, [this] { edtIntervaloSincAutoClick(); });
  l->addWidget(e);
  Nota(l, QStringLiteral("Mínimo 1 minuto"), p);

  Grupo(c, QStringLiteral("Sincronização"), p, l);
  Nota(l, QStringLiteral("Nessa sincronização é possível escolher desde que data voce deseja receber os dados."), p);
  btnSincronizar = Botao(QStringLiteral("Sincronizar"), "btnSincronizar", p);
  l->addWidget(btnSincronizar, 0, Qt::AlignLeft);
  connect(btnSincronizar, &QPushButton::clicked, this, [this] { btnSincronizarTap(); });
  c->addStretch(1);
}

void TFrmConfiguracao::MontarGeral() {
  QVBoxLayout* c = nullptr;
  QWidget* p = NovaAba(QStringLiteral("Geral"), c);
  // The same registration as on the printing page: the key in Opcoes is all that loading and
  // saving need.
  auto opcao = [this, p](QVBoxLayout* l, const char* chave, const QString& texto) {
    auto* o = new TLinhaOpcao(texto, Q(chave), p);
    o->AoClicar = [this, o] { lyImprimirLogoClick(o); };
    l->addWidget(o);
    Opcoes[chave] = o;
  };
  QVBoxLayout* l = nullptr;
  Grupo(c, QStringLiteral("Configurações gerais"), p, l);
  opcao(l, "utilizar_busca_produtos_palavras_chave", QStringLiteral("Utilizar busca de produto por palavras-chave"));
  // Not in Opcoes, because its value is not one of the "S"/"N" parameters: it travels as
  // ExibirProdutosPrecoZero, and LerConfiguracoes and ValoresTela treat it on their own.
  lyExibirPrecoZerado = new TLinhaOpcao(QStringLiteral("Exibir produtos com preço de venda zerado."), QStringLiteral("PrecoZerado"), p);
  lyExibirPrecoZerado->AoClicar = [this] { lyImprimirLogoClick(lyExibirPrecoZerado); };
  l->addWidget(lyExibirPrecoZerado);
  Grupo(c, QStringLiteral("Abertura de gaveta"), p, l);
  opcao(l, "abrir_gaveta_abertura_fechamento_caixa", QStringLiteral("Abrir gaveta ao abrir e fechar caixa."));
  opcao(l, "abrir_gaveta_sangria_suprimento_caixa", QStringLiteral("Abrir gaveta ao fazer uma sangria ou suprimento."));
  opcao(l, "abrir_gaveta_pagamento_dinheiro", QStringLiteral("Abrir gaveta ao selecionar pagamento no \"Dinheiro\"."));
  opcao(l, "abrir_gaveta_venda_finalizada", QStringLiteral("Abrir gaveta ao finalizar uma venda ou pedido ou NFC-e."));
  Grupo(c, QStringLiteral("Venda, pedido e bonificação"), p, l);
  opcao(l, "obrigatorio_informar_cliente_bonificacao", QStringLiteral("Obrigar informar o cliente em bonificações"));
  opcao(l, "solicitar_cliente_inicio_venda", QStringLiteral("Solicitar cliente no início da venda, pedido e bonificação"));

  Grupo(c, QStringLiteral("Banner PDV"), p, l);
  Nota(l, QStringLiteral("Importe o banner que aparecerá na tela de vendas do PDV.\r\nNecessário ser uma imagem PNG.\r\nTamanho sugerido: 725x485 px"), p);
  auto* hb = new QHBoxLayout();
  // Left without a text here; AtualizarEstadoBanner writes the state and also sets the import
  // button's caption and the visibility of the delete button.
  txtEstadoBanner = new QLabel(p);
  txtEstadoBanner->setObjectName(QStringLiteral("txtEstadoBanner"));
  btnImportarBanner = Botao(QStringLiteral("Importar"), "btnImportarBanner", p);
  btnExcluirBanner = Botao(QStringLiteral("Excluir"), "btnExcluirBanner", p, "btnExcluir");
  hb->addWidget(txtEstadoBanner);
  hb->addWidget(btnImportarBanner);
  hb->addWidget(btnExcluirBanner);
  hb->addStretch(1);
  l->addLayout(hb);
  connect(btnImportarBanner, &QPushButton::clicked, this, [this] { btnImportarBannerTap(); });
  connect(btnExcluirBanner, &QPushButton::clicked, this, [this] { btnExcluirBannerTap(); });

  Grupo(c, QStringLiteral("Backup do banco de dados"), p, l);
  Nota(l, QStringLiteral("Nessa função sera feito um backup do banco de dados do Korvessa Local, será salvo um backup local e também enviado uma copia para o servidor."), p);
  btnEfetuarBackup = Botao(QStringLiteral("Efetuar backup"), "btnEfetuarBackup", p);
  l->addWidget(btnEfetuarBackup, 0, Qt::AlignLeft);
  connect(btnEfetuarBackup, &QPushButton::clicked, this, [this] { btnEfetuarBackupTap(); });

  Grupo(c, QStringLiteral("Resetar Korvessa Local"), p, l);
  Nota(l, QStringLiteral("Nessa função sera feita uma limpeza de todos os dados do Korvessa Local. Todos os dados pendentes de envio ao servidor serão perdidos."), p);
  btnResetarPdv = Botao(QStringLiteral("Resetar"), "btnResetarPdv", p, "btnExcluir");
  l->addWidget(btnResetarPdv, 0, Qt::AlignLeft);
  connect(btnResetarPdv, &QPushButton::clicked, this, [this] { btnResetarPdvTap(); });
  c->addStretch(1);
}

// ------------------------------------------------------------------------------------- tabs and entry

void TFrmConfiguracao::SelecionarAba(int indice) {
  // The tab buttons are checkable and not grouped, so their marks are set one by one, which also
  // undoes the flip a button makes on its own click.
  for (int i = 0; i < static_cast<int>(FAbas.size()); ++i) FAbas[i]->setChecked(i == indice);
  // Coming to the printing tab puts the company data back on its first sub-tab.
  if (indice == abaImpressao && !FAbasEmpresa.empty()) SelecionarAbaDadosEmpresa(0);
  // The stack signals a change just when the index differs, so selecting the tab already shown
  // does not run tcConfiguracoesChange.
  tcConfiguracoes->setCurrentIndex(indice);
}

void TFrmConfiguracao::SelecionarAbaDadosEmpresa(int indice) {
  for (int k = 0; k < static_cast<int>(FAbasEmpresa.size()); ++k) FAbasEmpresa[k]->setChecked(k == indice);
  tcDadosEmpresa->setCurrentIndex(indice);
}

// The common click of the option rows: the guard turns the row off for 100 ms, then the row is
// flipped and its AoMudar, if it has one, runs. Nothing is stored until the operator saves.
void TFrmConfiguracao::lyImprimirLogoClick(TLinhaOpcao* linha) {
  ComponentClick(linha);
  linha->Alternar();
}

// at() would throw for an unknown key; the row is registered by MontarImpressao in the
// constructor, before a click is possible.
void TFrmConfiguracao::lyImprimirImpressoraSecClick() { lyImprimirLogoClick(Opcoes.at("imprimir_impressora_secundaria")); }

void TFrmConfiguracao::lyUsarDadosEmpresaImpressaoClick() { lyImprimirLogoClick(lyUsarDadosEmpresaImpressao); }

void TFrmConfiguracao::LyCodBarras1Click() { lyImprimirLogoClick(LyCodBarras1); }

void TFrmConfiguracao::LyCodBarras2Click() { lyImprimirLogoClick(LyCodBarras2); }

void TFrmConfiguracao::edtTimeoutSefazClick() { SelecionarTudoApos(Edits.at("timeout_sefaz"), 10); }

void TFrmConfiguracao::edtIntervaloSincAutoClick() {
  SelecionarTudoApos(Edits.at("intervalo_tempo_sincronizacao_automatica"), 10);
}

int TFrmConfiguracao::AbaAtual() const { return tcConfiguracoes->currentIndex(); }

// Opening the screen starts at the printing tab, whatever was shown before. An action name in the
// parameters is kept in FAcao; an empty or non-object parameter leaves the previous one.
void TFrmConfiguracao::SetParams(const kv::shell::Json& params) {
  SelecionarAba(abaImpressao);
  if (params.is_object() && !params.empty()) FAcao = Q(params.value("acao", std::string()));
}

// Reloads the screen at each entry, in an order that matters: cards dropped, printer and model
// lists refilled, and LerConfiguracoes last, because it selects the stored entries in those lists.
void TFrmConfiguracao::FrameEnter() {
  if (auto* w = TFrmBackGround::Instance()) w->AtualizaMenuClicado(QStringLiteral("Configurações"));
  // Emptying the strips is what makes tcConfiguracoesChange read accounts, machines and acquirers
  // again on the next visit to the finance tab. The cards go when control returns to the event
  // loop.
  for (QWidget* faixa : {hsContaCaixa, hsPos, hsAdquirentes})
    for (auto* card : faixa->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) card->deleteLater();
  cbImpressora->clear();
  cbImpressoraSec->clear();
  // Once per screen object: the suffix is appended to the present caption, so a second pass would
  // give the shortcut twice. With "F1" configured the button reads "Salvar Alterações (F1)".
  if (FPrimeiraEntrada) {
    FPrimeiraEntrada = false;
    const QString atalho = Q(kv::core::Empresa().AtalhosGerais().AtalhoCadastrar).trimmed();
    if (!atalho.isEmpty()) btnSalvarAlteracoes->setText(btnSalvarAlteracoes->text() + QStringLiteral(" (") + atalho + QStringLiteral(")"));
  }
  // The models have to be listed before LerConfiguracoes runs, since the stored model is a
  // position in this list.
  for (auto* cb : {cbModeloImpressora, cbModeloImpressoraSec}) {
    cb->clear();
    for (const auto& m : kv::printing::TImpressaoPDF::BuscarModelosImpressora()) cb->addItem(Q(m));
  }
  const auto& p = kv::core::Parametros();
  // The stored type decides which list is offered: "0", text, lists the ESC/POS printers and any
  // other value the printers for PDF. The radios cannot be asked yet, as LerConfiguracoes sets
  // them afterwards.
  PreencherImpressoras(cbImpressora, p.GetValueByProperty("tipo_impressao") == "0");
  PreencherImpressoras(cbImpressoraSec, p.GetValueByProperty("tipo_impressao_secundaria") == "0");
  // On a worker: on the main thread this network check froze the screen while it ran.
  if (kv::shell::GanchosInicio().VerificarPendenciasEnvio)
    kv::core::TMyThread::Anonymous([] { kv::shell::GanchosInicio().VerificarPendenciasEnvio(); });
  LerConfiguracoes();
}

void TFrmConfiguracao::FrameExit() {
  // The accounts belong to the company open now. They are listed again on the next visit to the
  // finance tab.
  cbContaFinanceiraTef->clear();
  // A test was opened and no save has put the checkout scale back. The values on screen go into
  // the parameters first, and then the checkout scale is activated.
  if (BalancaTesteAtivada) {
    AtualizarParametrosBalanca();
    kv::scales::DmBalanca().AtivarBalancaCheckout();
    BalancaTesteAtivada = false;
  }
}

// Failing to list printers is logged and goes no further, so the rest of the screen still loads.
// The combo then holds what had been added up to that point, possibly nothing.
void TFrmConfiguracao::PreencherImpressoras(QComboBox* combo, bool texto) {
  combo->clear();
  try {
    auto& imp = kv::printing::ImpressaoPDF();
    for (const auto& n : texto ? imp.BuscarImpressorasESCPOS() : imp.BuscarImpressoras()) combo->addItem(Q(n));
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "BuscarImpressoras", kUnidadeFrmConfiguracao);
  }
}

// Brings one printer block into line with its type radios. `recarregar` is true when the type
// changed, which lists the matching printers and picks the first; LerConfiguracoes passes false,
// because it has already selected the stored printer and a reload would lose it.
void TFrmConfiguracao::AtualizarTipoImpressao(bool sec, bool recarregar) {
  const char* chave = sec ? "tipo_impressao_secundaria" : "tipo_impressao";
  const bool texto = RadiosZero[chave]->isChecked();
  QComboBox* combo = sec ? cbImpressoraSec : cbImpressora;
  // Remembers the type just applied, at index 0 for the default and 1 for the secondary printer,
  // so that EscolherTipoImpressao can tell a real change from a click on the same choice.
  FTipoTexto[sec ? 1 : 0] = texto;
  if (recarregar) {
    PreencherImpressoras(combo, texto);
    // An empty list leaves nothing selected, and a save then stores an empty printer name.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
  }
  (sec ? lyModeloImpressoraSec : lyModeloImpressora)->setVisible(texto);
  QWidget* espacamento = sec ? lyEspacamentoSec : lyEspacamento;
  espacamento->setVisible(texto);
  // Model and line spacing concern text printing and disappear for PDF. The spacing's label is
  // reached through the property set by `par`; if there is none, the cast gives null and nothing
  // more is hidden.
  if (auto* rotulo = qobject_cast<QWidget*>(espacamento->property("rotulo").value<QObject*>())) rotulo->setVisible(texto);
}

// Compares with FTipoTexto, the type applied last. A second click on the chosen radio would
// otherwise reload the list and replace the selected printer with the first one.
void TFrmConfiguracao::EscolherTipoImpressao(bool sec, bool texto) {
  // The type already chosen keeps its printer and model.
  if (FTipoTexto[sec ? 1 : 0] == texto) return;
  AtualizarTipoImpressao(sec, true);
}

void TFrmConfiguracao::AtualizarImpressoraSec() {
  const bool on = Opcoes["imprimir_impressora_secundaria"]->Ligada();
  lyImpressoraSecConfig->setVisible(on);
  // The scroll area is a sibling of the switch row, so it is hidden as well; hiding just its
  // content would leave an empty area taking up the group's height.
  grpImpressoraSec->findChild<QScrollArea*>(QStringLiteral("rolagemImpressoraSec"))->setVisible(on);
  grpImpressoraSec->setFixedHeight(on ? 300 : 78);
}

// The Fiscal tab: environment, certificate line and buttons, fiscal sequence.
void TFrmConfiguracao::CarregarFiscal() {
  // Kept apart from LerConfiguracoes so that the token actions can refresh this page alone,
  // without discarding what the operator has typed on the other tabs.
  auto& empresa = kv::core::Empresa();
  // An environment of 2 is shown as testing; any other value is shown as production.
  txtAmbiente->setText(empresa.DadosEmpresa().AmbienteFiscal == 2 ? QStringLiteral("Homologação") : QStringLiteral("Produção"));
  const auto cfg = empresa.Configuracoes();
  const TEstadoCertificado est = EstadoCertificado(cfg.CertificadoDigitalAtivo, cfg.CertificadoValidade, QDateTime::currentDateTime());
  rcAvisoCertificado->setVisible(!cfg.CertificadoDigitalAtivo);
  // Both consultations need an active certificate. Without one the buttons are off and their hint
  // gives the reason, while the warning label is shown.
  btnInformacoesCertificado->setEnabled(cfg.CertificadoDigitalAtivo);
  btnStatusServico->setEnabled(cfg.CertificadoDigitalAtivo);
  const QString motivo = QStringLiteral("Nenhum certificado digital ativo para a empresa.");
  btnInformacoesCertificado->setToolTip(cfg.CertificadoDigitalAtivo ? QString() : motivo);
  btnStatusServico->setToolTip(cfg.CertificadoDigitalAtivo ? QString() : motivo);
  const bool token = CertificadoTokenConfigurado();
  btnRemoverCertificadoToken->setVisible(token);
  txtValidadeCertificado->setText(token && cfg.CertificadoDigitalAtivo ? est.Texto + QStringLiteral(" (A3 no token)") : est.Texto);
  // An empty colour clears the style. Otherwise the first three characters of Cor are dropped and
  // the rest is put after "#", so the colour digits have to start at the fourth character.
  txtValidadeCertificado->setStyleSheet(est.Cor.isEmpty() ? QString() : QStringLiteral("color: #%1;").arg(est.Cor.mid(3)));
  const auto seq = empresa.SequenciaFiscal();
  txtSerie->setText(QStringLiteral("Série: ") + QString::number(seq.SerieFiscal));
  txtNumero->setText(QStringLiteral("Número: ") + QString::number(seq.NumeroUltimaNfce));
}

// Puts the stored configuration on screen. Generic controls are filled by walking the maps, the
// others by name. Ligar and setChecked do not run the click handlers, so whatever depends on a
// switch or a radio is refreshed here explicitly.
void TFrmConfiguracao::LerConfiguracoes() {
  const TConfiguracaoTela c = kv::backoffice::LerConfiguracoes(Empresa());
  // A column the stored data does not have gives an empty field; at() alone would throw for it.
  for (const auto& [col, e] : EditsEmpresa) e->setText(Q(c.EmpresaImpressao.count(col) ? c.EmpresaImpressao.at(col) : ""));
  lyExibirPrecoZerado->Ligar(c.ExibirProdutosPrecoZero);
  // Just "S" switches a row on; "N", an empty value or anything else leaves it off.
  for (const auto& [k, o] : Opcoes) o->Ligar(c.Parametro(k) == "S");
  for (const auto& [k, r] : RadiosZero) {
    // "0" selects the first radio, and any other value, an empty one included, selects the second.
    // One of the two is therefore set after loading.
    const bool zero = c.Parametro(k) == "0";
    r->setChecked(zero);
    RadiosUm[k]->setChecked(!zero);
  }
  // A saved printer that is not in the list now is appended and selected, so saving the screen for
  // another reason does not lose it.
  SelecionarTexto(cbImpressora, c.Parametro("impressora_desktop_padrao"), true);
  SelecionarTexto(cbImpressoraSec, c.Parametro("impressora_desktop_secundaria"), true);
  // The model is stored as a position, with 7 given as the default. If the list is shorter than
  // the position asks for, SelecionarIndice leaves the combo blank.
  SelecionarIndice(cbModeloImpressora, IndiceOuPadrao(c.Parametro("modelo_impressora"), 7));
  SelecionarIndice(cbModeloImpressoraSec, IndiceOuPadrao(c.Parametro("modelo_impressora_secundaria"), 7));
  // After the radios are set, because the method reads them, and without a reload, which would
  // replace the printers selected just above.
  AtualizarTipoImpressao(false, false);
  AtualizarTipoImpressao(true, false);
  AtualizarImpressoraSec();
  for (const auto& [k, e] : Edits) e->setText(Q(c.Parametro(k)));
  // "1" is the price model; every other stored value, also an empty one, shows the weight model.
  const bool modelo1 = c.Parametro("modelo_codbarras_balanca") == "1";
  LyCodBarras1->Ligar(modelo1);
  LyCodBarras2->Ligar(!modelo1);
  lyUsarDadosEmpresaImpressao->Ligar(c.UsarDadosEmpresaImpressao);
  lyDadosEmpresa->setEnabled(c.UsarDadosEmpresaImpressao);
  swUsaTef->Ligar(c.Parametro("usa_tef") == "S");
  lyCorpoTef->setEnabled(swUsaTef->Ligada());
  edtCnpjInstalacaoTef->setText(Q(c.Parametro("cnpj_instalacao_tef")));

  // Fiscal
  CarregarFiscal();

  // Balança
  BalancaTesteAtivada = false;
  btnAtivarBalCheckout->setEnabled(true);
  btnDesativarBalCheckout->setEnabled(false);
  btnLerPeso->setEnabled(false);
  // The model lists are filled before the stored positions are selected further down.
  kv::scales::TDmBalanca::CarregarBalancasCheckout(*cbModeloBalancaCkt);
  kv::scales::TDmBalanca::CarregarBalancasRetaguarda(*cbModeloBalancaRetaguarda);
  cbPortaSerialBalCheckout->clear();
  // The port name is both the text and the data of its entry. SelecionarPorta searches by data,
  // and PortaSelecionada reads it back for saving.
  for (const auto& porta : PortasSeriaisBalanca()) cbPortaSerialBalCheckout->addItem(Q(porta), Q(porta));
  SelecionarIndice(cbModeloBalancaRetaguarda, IndiceOuPadrao(c.Parametro("modelo_balanca_ret"), 0));
  // With no folder stored, one under the program's data folder is created and shown. This has to
  // follow the loop over Edits, which has just put the empty value in the field; it becomes the
  // stored folder with the next save.
  if (c.Parametro("caminho_arquivo_balanca_ret").empty()) {
    const QString pasta = Q(kv::core::DataFolder()) + QStringLiteral("/balanca/");
    QDir().mkpath(pasta);
    Edits["caminho_arquivo_balanca_ret"]->setText(pasta);
  }
  SelecionarIndice(cbModeloBalancaCkt, IndiceOuPadrao(c.Parametro("modelo_balanca_ckt"), 0));
  SelecionarPorta(cbPortaSerialBalCheckout, c.Parametro("porta_balanca_ckt"));
  // Called outright because the combo's signal is not enough: adding the first port already makes
  // it current, so if the stored port is that one the index does not change again, and the list
  // would have been measured with a single entry.
  MostrarPortaInteira(cbPortaSerialBalCheckout);
  SelecionarTexto(cbBaudRateBalCheckout, c.Parametro("baudrate_balanca_ckt"), false);
  SelecionarTexto(cbDataBitsBalCheckout, c.Parametro("databits_balanca_ckt"), false);
  SelecionarIndice(cbParityBalCheckout, IndiceOuPadrao(c.Parametro("parity_balanca_ckt"), 0));
  SelecionarIndice(cbStopBitsBalCheckout, IndiceOuPadrao(c.Parametro("stopbits_balanca_ckt"), 0));
  SelecionarIndice(cbHandshakingBalCheckout, IndiceOuPadrao(c.Parametro("handshaking_balanca_ckt"), 0));

  // The state comes from the banner list itself, not from a parameter: a first address means that
  // there is a banner to show.
  AtualizarEstadoBanner(!kv::core::Banner().PegarPrimeiraUrl().empty());
}

// Collects the screen without storing anything. It serves the save and also
// AtualizarParametrosBalanca, so both see the same values for the same controls.
TConfiguracaoTela TFrmConfiguracao::ValoresTela() const {
  TConfiguracaoTela c;
  const auto& p = kv::core::Parametros();
  // The present parameters come first and the controls then overwrite their own keys, so a key
  // with no control on this screen keeps its value instead of being saved empty.
  for (const auto& k : ChavesConfiguracao()) c.Parametros[k] = p.GetValueByProperty(k);
  for (const auto& [k, o] : Opcoes) c.Parametros[k] = o->Ligada() ? "S" : "N";
  for (const auto& [k, r] : RadiosZero) c.Parametros[k] = r->isChecked() ? "0" : "1";
  c.Parametros["impressora_desktop_padrao"] = S(cbImpressora->currentText());
  c.Parametros["impressora_desktop_secundaria"] = S(cbImpressoraSec->currentText());
  // Written when a model is selected. If the list came up empty or the stored position did not
  // fit, the value taken from the parameters above stays.
  if (cbModeloImpressora->currentIndex() >= 0) c.Parametros["modelo_impressora"] = std::to_string(cbModeloImpressora->currentIndex());
  if (cbModeloImpressoraSec->currentIndex() >= 0)
    c.Parametros["modelo_impressora_secundaria"] = std::to_string(cbModeloImpressoraSec->currentIndex());
  for (const auto& [k, e] : Edits) c.Parametros[k] = S(e->text());
  // The two rows may both be off; the value is then "2", the same that LerConfiguracoes shows as
  // the weight model.
  c.Parametros["modelo_codbarras_balanca"] = LyCodBarras1->Ligada() ? "1" : "2";
  c.Parametros["usa_tef"] = swUsaTef->Ligada() ? "S" : "N";
  c.Parametros["modelo_balanca_ckt"] = std::to_string(cbModeloBalancaCkt->currentIndex());
  // The entry's data and not its text, so a port marked as not found is stored under its plain
  // device name.
  c.Parametros["porta_balanca_ckt"] = S(PortaSelecionada(cbPortaSerialBalCheckout));
  c.Parametros["baudrate_balanca_ckt"] = S(cbBaudRateBalCheckout->currentText());
  c.Parametros["databits_balanca_ckt"] = S(cbDataBitsBalCheckout->currentText());
  c.Parametros["parity_balanca_ckt"] = std::to_string(cbParityBalCheckout->currentIndex());
  c.Parametros["stopbits_balanca_ckt"] = std::to_string(cbStopBitsBalCheckout->currentIndex());
  c.Parametros["handshaking_balanca_ckt"] = std::to_string(cbHandshakingBalCheckout->currentIndex());
  c.Parametros["modelo_balanca_ret"] = std::to_string(cbModeloBalancaRetaguarda->currentIndex());
  for (const auto& [col, e] : EditsEmpresa) c.EmpresaImpressao[col] = S(e->text());
  c.UsarDadosEmpresaImpressao = lyUsarDadosEmpresaImpressao->Ligada();
  c.ExibirProdutosPrecoZero = lyExibirPrecoZerado->Ligada();
  return c;
}

// Passes the scale settings shown on screen to the parameters, restricted to the scale keys, so
// edits on the other tabs are not carried along. FrameExit calls it before it activates the
// checkout scale.
void TFrmConfiguracao::AtualizarParametrosBalanca() {
  const TConfiguracaoTela c = ValoresTela();
  for (const auto& k : ChavesBalanca()) kv::core::Parametros().UpdateJsonValue(k, c.Parametro(k));
}

// An empty text is this screen's sign for "nothing to say", so the result of an action can be
// passed on without asking whether it succeeded.
void TFrmConfiguracao::Aviso(const TAvisoConfiguracao& a) {
  if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
}

void TFrmConfiguracao::btnSalvarAlteracoesClick() { btnSalvarAlteracoesTap(); }

// Checks, stores and then brings the devices into line. A refusal ends it before anything is
// written. A failed write is reported, but the steps after it still run, so printer, scale and
// synchronisation match what is stored; the success message depends on `salvo`.
void TFrmConfiguracao::btnSalvarAlteracoesTap() {
  ComponentClick(btnSalvarAlteracoes);
  const TConfiguracaoTela c = ValoresTela();
  if (const auto recusa = ValidarConfiguracoes(c)) {
    // A refusal names its tab and the key of its field: "Fiscal" opens the fiscal page and any
    // other name the synchronisation page. The tab is changed first, so the field that gets the
    // focus is in view.
    SelecionarAba(recusa->Aba == QStringLiteral("Fiscal") ? abaFiscal : abaSincronizacao);
    if (auto* e = Edits[recusa->Chave]) e->setFocus();
    Toast(recusa->Mensagem, QStringLiteral("aviso"), QStringLiteral("TopCentro"), 4);
    return;
  }
  // Set right after the write returns. An exception skips that, and so the message at the end
  // cannot claim a save that did not happen.
  bool salvo = false;
  try {
    GravarConfiguracoes(Empresa(), Dispositivo(), c);
    salvo = true;
    // The TEF client follows the switch, alongside the rest; only once stored: a failed save leaves
    // usa_tef as it was, and the client with it.
    const bool tef = c.Parametro("usa_tef") == "S";
    kv::core::TMyThread::Anonymous(
        [tef] {
          if (tef)
            kv::payment::DmTef().InicializarTef();
          else
            kv::payment::DmTef().DesInilizarTef();
        },
        [] { FecharAguardando(); });
  } catch (const EGravacaoConfiguracao& e) {
    // Logged under the write's own tag already.
    Toast(QStringLiteral("Não foi possível salvar as configurações!\r\n\r\n") + QString::fromStdString(e.what()),
          QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
  } catch (const std::exception& e) {
    // Other failures have not been logged yet, so this is done here, and the operator gets the
    // wording from MensagemOperador instead of the raw text of the exception.
    kv::core::DM().RegistrarExcecao(e, "GravarConfiguracoes", "FrmConfiguracao");
    Toast(QStringLiteral("Não foi possível salvar as configurações!\r\n\r\n") +
              QString::fromStdString(kv::core::MensagemOperador(e)),
          QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
  }
  // Whatever happened, the devices follow what is stored.
  try {
    // The hook may be empty, and a failure inside it is logged without ending the method, since
    // the scale and the interval still have to be brought up to date.
    if (auto f = kv::core::Empresa().GanchosInstalados().ConfigurarImpressao) f();
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ConfigurarImpressao", kUnidadeFrmConfiguracao);
  }
  // Takes the checkout scale back from a possible test. If it is active afterwards the test mark
  // is cleared, and FrameExit has nothing left to restore; if it is not, the mark stays and
  // FrameExit tries again.
  kv::scales::DmBalanca().AtivarBalancaCheckout();
  if (kv::scales::DmBalanca().BalancaAtivada()) BalancaTesteAtivada = false;
  // On a worker: on the main thread this network check froze the screen while it ran.
  if (kv::shell::GanchosInicio().VerificarPendenciasEnvio)
    kv::core::TMyThread::Anonymous([] { kv::shell::GanchosInicio().VerificarPendenciasEnvio(); });
  // The running thread takes the saved interval (the settings' rule; the thread's own says it keeps
  // the one it started with): a changed interval would otherwise wait for the next start.
  if (auto* t = kv::sync::ThreadSincronizacaoAutomatica())
    t->SetIntervalo(kv::sync::IntervaloSincronizacaoAutomatica(
        kv::core::Parametros().GetValueByProperty("intervalo_tempo_sincronizacao_automatica")));
  if (salvo) Toast(QStringLiteral("Configurações salvas"), QStringLiteral("aplicado"), QStringLiteral("TopCentro"), 3);
}

// Copies the company's registered data into the print fields. It changes just the edits: the
// values are stored with the next save, and the operator may still alter them, except for the two
// disabled ones.
void TFrmConfiguracao::PreencherDadosEmitenteCadastro() {
  const auto d = kv::core::Empresa().DadosEmpresa();
  const std::map<std::string, std::string> v = {
      {"emi_nome_fantasia", d.Fantasia}, {"emi_cnpj_cpf", d.Cnpj},         {"emi_ie_rg", d.Ie},
      {"emi_nome_razaosocial", d.RazaoSocial}, {"emi_logradouro", d.Endereco}, {"emi_logradouro_numero", d.Numero},
      {"emi_complemento", d.Complemento}, {"emi_bairro", d.Bairro},     {"emi_cidade", d.Cidade},
      {"emi_uf", d.Uf},                  {"emi_cep", d.Cep},               {"emi_telefone", d.Telefone},
      {"emi_email", d.Email}};
  for (const auto& [col, valor] : v) EditsEmpresa[col]->setText(Q(valor));
  Toast(QStringLiteral("Dados atualizados"), QStringLiteral("aplicado"));
}

// ------------------------------------------------------------------------------------------- Financeiro

void TFrmConfiguracao::tcConfiguracoesChange() {
  // The finance data is read on showing the tab, not on opening the screen, so the other tabs do
  // not wait for it.
  if (AbaAtual() != abaFinanceiro) return;
  // Cards still in the strip mean that the data was read since the last FrameEnter. With no cash
  // account the strip stays empty, and the accounts are read again at each visit.
  if (!hsContaCaixa->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) return;
  ListarContasCaixa();
  if (hsPos->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).isEmpty()) {
    // The strip of machines stands for this whole block: when it has no cards, the machines, the
    // acquirer names, the acquirer cards and the TEF accounts are loaded together.
    ListarMaquininhasPos();
    kv::payment::TDmTef::PreencherAdquirentesComboBox(cbAdquirentes);
    ListarAdquirentes();
    ListarContasFinanceirasTef();
  }
}

namespace {

void LimparFaixa(QWidget* faixa) {
  // Direct children only: the labels inside a card are QFrames too and would otherwise be found as
  // cards.
  for (auto* card : faixa->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
    card->hide();
    card->deleteLater();
    // Detached at once, so a search for the strip's children no longer finds the old card while
    // new ones are being added; the deletion itself waits for the event loop.
    card->setParent(nullptr);
  }
}

void AdicionarCartao(QWidget* faixa, QFrame* card) {
  auto* h = static_cast<QHBoxLayout*>(faixa->layout());
  // The last layout item is the stretch, so a card goes in front of it: with two cards and the
  // stretch the count is 3, and the new card is inserted at index 2, after the other two.
  h->insertWidget(h->count() - 1, card);
}

// What the cash-account and card-machine cards share: the description, the switch and its state text.
class TFrmCardSwitch : public QFrame {
 public:
  using QFrame::QFrame;
  // Null until CartaoSwitch fills the three. The widgets are children of the card and are freed
  // with it.
  QLabel* TxtDescricao = nullptr;
  QPushButton* Switch = nullptr;
  QLabel* TxtAtivoPdv = nullptr;
};

// A cash account's card: the switch makes it the default account.
class TFrmCardContaCaixa : public TFrmCardSwitch {
 public:
  using TFrmCardSwitch::TFrmCardSwitch;
  QString ContaCaixaIdpk;
  QPushButton* SwContaAtivada() const { return Switch; }
};

// A card machine's card: its sign-in e-mail and password, its state on the server and the switch that
// makes it the active machine.
class TFrmCardPos : public TFrmCardSwitch {
 public:
  using TFrmCardSwitch::TFrmCardSwitch;
  QString BancoPosIdpk;
  QString FinanceiroContaIdpk;
  QLabel* TxtEmail = nullptr;
  // Read when the machine is switched on, so what the operator typed is what gets tried and
  // stored.
  QLineEdit* EdtSenha = nullptr;
  QLabel* crStatus = nullptr;
  QLabel* txStatus = nullptr;
  QPushButton* SwPosAtivado() const { return Switch; }
};

// A switch card (cash account or card machine).
// `nomeSwitch`: the switch's name on this kind of card; `TxtAtivoPdv` says its state.
template <class TCard>
TCard* CartaoSwitch(QWidget* faixa, const QString& nome, const QString& descricao, bool ligado, QPushButton*& sw,
                    const QString& nomeSwitch) {
  // Creates a card of the type asked for, with what both kinds share. The button comes back
  // through `sw` as well as in the card, so the caller can connect it directly; connecting the
  // action and adding the card to the strip are left to the caller.
  auto* card = new TCard(faixa);
  card->setObjectName(nome);
  card->setMinimumWidth(230);
  card->setMinimumHeight(90);
  // The rule is tied to the card's object name because a QLabel is a QFrame as well: a plain
  // QFrame rule would draw the border around the texts too.
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border: 1px solid #E6E6E6; border-radius: 8px; }").arg(nome));
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(10, 6, 10, 6);
  auto* d = new QLabel(descricao, card);
  d->setObjectName(QStringLiteral("TxtDescricao"));
  v->addWidget(d);
  auto* linha = new QWidget(card);
  linha->setObjectName(QStringLiteral("lySwitch"));
  auto* h = new QHBoxLayout(linha);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  sw = new QPushButton(linha);
  sw->setObjectName(nomeSwitch);
  sw->setCheckable(true);
  sw->setMinimumHeight(40);
  sw->setCursor(Qt::PointingHandCursor);
  auto* estado = new QLabel(linha);
  estado->setObjectName(QStringLiteral("TxtAtivoPdv"));
  // The icon, the hint and the state text follow the switch, also when an action turns it without
  // reloading the strip.
  auto mostrar = [sw, estado](bool on) {
    QIcon caixa;
    // Drawn for normal and for double density, so the icon picks the right one on either display.
    for (qreal dpr : {1.0, 2.0}) caixa.addPixmap(CaixaOpcao(on, dpr));
    sw->setIcon(caixa);
    sw->setToolTip(on ? QStringLiteral("Desabilitar") : QStringLiteral("Habilitar"));
    estado->setText(on ? QStringLiteral("Habilitado") : QStringLiteral("Desabilitado"));
  };
  sw->setChecked(ligado);
  // The connection below is made after setChecked, so the first state has to be shown by this
  // call.
  mostrar(ligado);
  // toggled and not clicked: the card must also follow a setChecked made by code, as when a
  // refused change is turned back. The state label is the context, so the connection ends with it.
  QObject::connect(sw, &QPushButton::toggled, estado, mostrar);
  h->addWidget(sw);
  h->addWidget(estado, 1);
  v->addWidget(linha);
  card->TxtDescricao = d;
  card->Switch = sw;
  card->TxtAtivoPdv = estado;
  return card;
}

}  // namespace

void TFrmConfiguracao::ListarContasCaixa() {
  LimparFaixa(hsContaCaixa);
  std::vector<TContaCaixa> contas;
  try {
    // Qualified on purpose: inside the class the bare name means this method, not the function
    // that reads the accounts.
    contas = kv::backoffice::ListarContasCaixa(Empresa());
  } catch (const std::exception& e) {
    // A failed read is logged and leaves the list empty, so the section shows zero accounts and
    // the screen goes on working.
    kv::core::DM().RegistrarExcecao(e, "ListarContasCaixa", kUnidadeFrmConfiguracao);
  }
  secContaCaixa->txtContador->setText(QString::number(contas.size()) + QStringLiteral(" Conta(s) encontrada(s)"));
  for (const auto& c : contas) {
    QPushButton* sw = nullptr;
    auto* card = CartaoSwitch<TFrmCardContaCaixa>(hsContaCaixa, QStringLiteral("TFrmCardContaCaixa") + Q(c.Idpk), Q(c.Descricao),
                                                  c.Padrao, sw, QStringLiteral("SwContaAtivada"));
    card->ContaCaixaIdpk = Q(c.Idpk);
    card->setProperty("ContaCaixaIdpk", card->ContaCaixaIdpk);
    // A single account that is already the default has nothing to give the role to, so its switch
    // is locked and the hint says why.
    if (c.Padrao && contas.size() == 1) {
      sw->setEnabled(false);
      sw->setToolTip(QStringLiteral("A única conta caixa é sempre a padrão."));
    }
    // The id is copied for the handler, because `contas` is gone when the click comes.
    const std::string id = c.Idpk;
    connect(sw, &QPushButton::clicked, this, [this, id](bool on) { AtivarContaCaixaTap(id, on); });
    AdicionarCartao(hsContaCaixa, card);
  }
}

// Makes an account the default or takes the role away, then lists the accounts again, so the other
// cards show the change as well.
void TFrmConfiguracao::AtivarContaCaixaTap(const std::string& idpk, bool ligar) {
  if (idpk.empty()) return;
  try {
    AtivarContaCaixa(Empresa(), idpk, ligar);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "AtivarContaCaixaTap", kUnidadeFrmConfiguracao);
    Toast(QStringLiteral("Erro ao alterar conta caixa.\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"),
          QStringLiteral("TopCentro"), 5);
  }
  // Also after a failed write: the flipped switch would otherwise show a default that was not stored.
  QPointer<TFrmConfiguracao> self(this);
  // Put off until the click has been dealt with: listing again deletes the cards, and one of them
  // holds the button whose signal is still running.
  QTimer::singleShot(0, this, [self] {
    if (self) self->ListarContasCaixa();
  });
}

// Fills the strip of card machines. Each card starts as the common switch card and is rearranged
// to hold the status, the e-mail and the password as well.
void TFrmConfiguracao::ListarMaquininhasPos() {
  LimparFaixa(hsPos);
  std::vector<TMaquininhaPos> maquinas;
  try {
    maquinas = kv::backoffice::ListarMaquininhasPos(Empresa());
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ListarMaquininhasPos", kUnidadeFrmConfiguracao);
  }
  // With no machine the section is collapsed and its button locked, as there would be nothing to
  // show; with machines it opens on each listing.
  secPos->Expandir(!maquinas.empty());
  secPos->btnExpandir->setEnabled(!maquinas.empty());
  secPos->txtContador->setText(maquinas.empty() ? QStringLiteral("Nenhuma maquininha(s) encontrada(s)")
                                                : QString::number(maquinas.size()) + QStringLiteral(" Maquininha(s) encontrada(s)"));
  for (const auto& m : maquinas) {
    QPushButton* sw = nullptr;
    auto* card = CartaoSwitch<TFrmCardPos>(hsPos, QStringLiteral("TFrmCardPos") + Q(m.Idpk), Q(m.Descricao), m.Ativa, sw,
                                           QStringLiteral("SwPosAtivado"));
    card->BancoPosIdpk = Q(m.Idpk);
    card->FinanceiroContaIdpk = Q(m.ContaIdpk);
    card->setProperty("BancoPosIdpk", card->BancoPosIdpk);
    card->setProperty("FinanceiroContaIdpk", card->FinanceiroContaIdpk);
    card->setMinimumWidth(300);
    card->setMinimumHeight(88);
    // Three rows to fit the section's 135: the name with its status, the e-mail, the password with the switch.
    auto* v = static_cast<QVBoxLayout*>(card->layout());
    v->setContentsMargins(10, 4, 10, 4);
    v->setSpacing(2);
    auto* descricao = card->findChild<QLabel*>(QStringLiteral("TxtDescricao"));
    auto* linhaSw = card->findChild<QWidget*>(QStringLiteral("lySwitch"));
    // Taken out of the layout but still children of the card, so the two can be placed again in
    // the new first and third rows.
    v->removeWidget(descricao);
    v->removeWidget(linhaSw);
    sw->setMinimumHeight(28);
    // The status circle and its text: green when the machine is active on the server, red when inactive,
    // the card's neutral grey circle without text otherwise.
    const QString cor = m.Status == 2 ? QStringLiteral("#389E0D") : m.Status == 1 ? QStringLiteral("#f5222e") : QStringLiteral("#999999");
    card->crStatus = new QLabel(card);
    card->crStatus->setObjectName(QStringLiteral("crStatus"));
    card->crStatus->setFixedSize(10, 10);
    card->crStatus->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(cor));
    card->txStatus = new QLabel(m.Status == 2   ? QStringLiteral("ATIVO NO KORVESSA WEB")
                                : m.Status == 1 ? QStringLiteral("INATIVO")
                                                : QString(),
                                card);
    card->txStatus->setObjectName(QStringLiteral("txStatus"));
    card->txStatus->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(cor));
    auto* linha1 = new QHBoxLayout();
    linha1->setSpacing(6);
    linha1->addWidget(descricao, 1);
    linha1->addWidget(card->crStatus, 0, Qt::AlignVCenter);
    linha1->addWidget(card->txStatus);
    v->addLayout(linha1);
    auto* email = new QLabel(Q(m.Email), card);
    card->TxtEmail = email;
    email->setObjectName(QStringLiteral("TxtEmail"));
    v->addWidget(email);
    auto* senha = new QLineEdit(Q(m.Senha), card);
    senha->setObjectName(QStringLiteral("EdtSenha"));
    senha->setEchoMode(QLineEdit::Password);
    card->EdtSenha = senha;
    // The card's eye shows the password while it is on.
    auto* olho = senha->addAction(kv::shell::Icone(QStringLiteral("bo-olho")), QLineEdit::TrailingPosition);
    olho->setObjectName(QStringLiteral("olhoSenha"));
    olho->setCheckable(true);
    olho->setToolTip(QStringLiteral("Mostrar senha"));
    connect(olho, &QAction::toggled, senha,
            [senha](bool ver) { senha->setEchoMode(ver ? QLineEdit::Normal : QLineEdit::Password); });
    auto* linha3 = new QHBoxLayout();
    linha3->addWidget(senha, 1);
    linha3->addWidget(linhaSw);
    v->addLayout(linha3);
    // A copy for the click handler, which runs long after the loop variable is gone.
    TMaquininhaPos dados = m;
    connect(sw, &QPushButton::clicked, this, [this, dados, email, senha, sw](bool on) {
      // A switch whose change was not stored goes back: the strip is not reloaded to show it.
      if (!on) {
        // AtivarPosTap returns false when the change was not stored. setChecked puts the switch
        // back, and the card's icon and text follow through toggled, without emitting clicked
        // again.
        if (!AtivarPosTap(dados.Idpk, false)) sw->setChecked(true);
        return;
      }
      // Starts from the listed machine and takes the e-mail and the password from the card, so a
      // password corrected there is used without a save of the screen.
      TMaquininhaPos d = dados;
      d.Email = S(email->text());
      d.Senha = S(senha->text());
      const std::string empresa = Empresa();
      try {
        // The choice is stored first and tested afterwards, since AutenticarMaquininhaPos receives
        // no machine as an argument. If the test fails, the completion undoes the choice.
        EscolherMaquininhaPos(empresa, d);
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "AtivarPosTap", kUnidadeFrmConfiguracao);
        Toast(QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
        sw->setChecked(false);
        return;
      }
      auto* w = TFrmBackGround::Instance();
      if (w) w->ExibirAguardando(QStringLiteral("Autenticando POS..."));
      QPointer<TFrmConfiguracao> self(this);
      // Written by the worker and read by the completion. Shared ownership keeps it alive until
      // both are done, and false is the answer if the worker throws.
      auto autenticada = std::make_shared<bool>(false);
      kv::core::TMyThread::Anonymous(
          [autenticada] {
            try {
              *autenticada = AutenticarMaquininhaPos();
            } catch (const std::exception& e) {
              kv::core::DM().RegistrarExcecao(e, "AtivarPosTap", kUnidadeFrmConfiguracao);
            }
          },
          [self, autenticada, empresa] {
            // Runs even if the screen is gone by then: a machine that failed the sign-in must not
            // stay chosen, which is why the company id was captured. Only the new listing below
            // needs the screen.
            const TAvisoConfiguracao a = *autenticada ? AvisoMaquininhaAtivada() : DesfazerMaquininhaPos(empresa);
            Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
            FecharAguardando();
            if (self) self->ListarMaquininhasPos();
          });
    });
    AdicionarCartao(hsPos, card);
  }
}

// Handles switching off alone; switching on goes through the card's own handler, which also
// authenticates, so `ligar` true is answered with false. True means that the change was stored,
// and the caller turns the switch back otherwise.
bool TFrmConfiguracao::AtivarPosTap(const std::string& idpk, bool ligar) {
  if (idpk.empty() || ligar) return false;
  try {
    DesativarMaquininhaPos(Empresa());
    return true;
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "AtivarPosTap/Desativar", "FrmConfiguracao");
    Toast(QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
    return false;
  }
}

void TFrmConfiguracao::ListarAdquirentes() {
  LimparFaixa(hsAdquirentes);
  std::vector<TAdquirenteConta> lista;
  try {
    lista = kv::backoffice::ListarAdquirentes();
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ListarAdquirentes", kUnidadeFrmConfiguracao);
  }
  for (const auto& a : lista) {
    auto* card = new kv::payment::TFrmCardAdquirente(hsAdquirentes);
    card->setObjectName(QStringLiteral("TFrmCardAdquirente") + Q(a.ContaIdpk));
    // Outlined as the strips' other cards.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border: 1px solid rgba(230, 230, 230, 250); border-radius: 8px; }")
                            .arg(card->objectName()));
    card->TxtAdquirente->setText(Q(a.Nome));
    card->TxtContaFinanceira->setText(Q(a.ContaDescricao));
    // The name identifies the acquirer when it is deleted, so it is copied into the card's
    // callback.
    const std::string nome = a.Nome;
    card->AoExcluir = [this, nome] {
      QPointer<TFrmConfiguracao> self(this);
      // Deferred for the same reason as with the cash accounts: the deletion lists the strip again
      // and frees the very card whose callback is running.
      QTimer::singleShot(0, this, [self, nome] {
        if (self) self->ExcluirAdquirenteClick(nome);
      });
    };
    AdicionarCartao(hsAdquirentes, card);
  }
}

void TFrmConfiguracao::ListarContasFinanceirasTef() {
  cbContaFinanceiraTef->clear();
  try {
    for (const auto& c : kv::backoffice::ListarContasFinanceirasTef(Empresa()))
      cbContaFinanceiraTef->addItem(Q(c.Descricao), Q(c.Idpk));
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ListarContasFinanceirasTef", kUnidadeFrmConfiguracao);
  }
  // Adding the first entry selects it, so the selection is cleared: the operator has to pick an
  // account, and btnAdicionarContaAdquirenteTap ignores the tap until then.
  cbContaFinanceiraTef->setCurrentIndex(-1);
}

void TFrmConfiguracao::btnAdicionarContaAdquirenteTap() {
  // The account's id is the data of its entry; the description is just what the combo shows.
  const std::string conta = S(cbContaFinanceiraTef->currentData().toString());
  if (cbContaFinanceiraTef->currentIndex() < 0 || conta.empty()) return;
  try {
    AdicionarAtualizarAdquirente(S(cbAdquirentes->currentText()), conta, Dispositivo());
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "btnAdicionarContaAdquirenteTap", kUnidadeFrmConfiguracao);
    Toast(QStringLiteral("Não foi possível salvar a conta da adquirente!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
          QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
  }
  // Also after a failure, so the strip shows what is stored and not what was asked for.
  ListarAdquirentes();
}

// Deletes the link of an acquirer to its account by name and lists the rest again, whether or not
// the deletion worked.
void TFrmConfiguracao::ExcluirAdquirenteClick(const std::string& nome) {
  if (nome.empty()) return;
  try {
    ExcluirAdquirente(nome);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ExcluirAdquirenteClick", kUnidadeFrmConfiguracao);
    Toast(QStringLiteral("Não foi possível excluir a adquirente!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
          QStringLiteral("erro"), QStringLiteral("TopCentro"), 5);
  }
  ListarAdquirentes();
}

void TFrmConfiguracao::SvgExpandeContaCaixaClick() { secContaCaixa->Alternar(); }

void TFrmConfiguracao::svgExpandePosClick() { secPos->Alternar(); }

void TFrmConfiguracao::svgExpandeTefClick() { secTef->Alternar(); }

// The settings below the switch stay visible but cannot be used while TEF is off. The TEF client
// itself is started or stopped by a successful save, not here.
void TFrmConfiguracao::swUsaTefSwitch() { lyCorpoTef->setEnabled(swUsaTef->Ligada()); }

void TFrmConfiguracao::btnTestarTefClick() {
  ComponentClick(btnTestarTef);
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Aguarde! Testando TEF..."));
  // The pattern of the slow actions here: the overlay goes up on the main thread, the work runs on
  // a worker, the message goes through Toast, which may be called from there, and the completion
  // closes the overlay.
  kv::core::TMyThread::Anonymous([] {
    const TAvisoConfiguracao a = TestarTef();
    if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [] { FecharAguardando(); });
}

void TFrmConfiguracao::btnAdministrativoClick() {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Processos do TEF em andamento..."));
  kv::core::TMyThread::Anonymous([] {
    // The function passed in lets the running operation change the overlay's text. It is called
    // from the worker, which Aguardando allows for.
    const TAvisoConfiguracao a = AbrirAdministrativoTef([](const QString& m) { Aguardando(m); });
    if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [] { FecharAguardando(); });
}

void TFrmConfiguracao::btnExcluirConfigTefClick() {
  // Both folders are read before the thread starts, so the worker has copies and does not ask the
  // TEF module for a path while it is being shut down.
  const std::string pasta = kv::core::DataFolder() + "/tef";
  const std::string diario = kv::payment::DmTef().Diario.Pasta();
  Aguardando(QStringLiteral("Desinicializando TEF e deletando arquivos de configurações!"));
  kv::core::TMyThread::Anonymous([pasta, diario] {
    const TAvisoConfiguracao a = ExcluirConfiguracoesTef(pasta, diario);
    if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [] { FecharAguardando(); });
}

// ------------------------------------------------------------------------------------------------ Balança

void TFrmConfiguracao::AtivarBalancaTeste() {
  // Cleared first, so an activation that fails or is refused does not leave the mark of an earlier
  // test.
  BalancaTesteAtivada = false;
  TBalancaTeste b;
  b.Modelo = cbModeloBalancaCkt->currentIndex();
  // A combo with nothing selected gives -1, which is replaced with the first entry. The model is
  // passed as it is, so its function can see that none was chosen.
  b.Handshake = std::max(0, cbHandshakingBalCheckout->currentIndex());
  b.Parity = std::max(0, cbParityBalCheckout->currentIndex());
  b.Stop = std::max(0, cbStopBitsBalCheckout->currentIndex());
  b.Porta = S(PortaSelecionada(cbPortaSerialBalCheckout));
  b.DataBits = S(cbDataBitsBalCheckout->currentText());
  b.Baud = S(cbBaudRateBalCheckout->currentText());
  try {
    // Returning false ends the attempt quietly, with the buttons as they were. Only an opened
    // scale swaps them and sets the mark that FrameExit looks at.
    if (!kv::backoffice::AtivarBalancaTeste(b)) return;
    btnAtivarBalCheckout->setEnabled(false);
    btnDesativarBalCheckout->setEnabled(true);
    btnLerPeso->setEnabled(true);
    BalancaTesteAtivada = true;
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "AtivarBalancaTeste", kUnidadeFrmConfiguracao);
    Toast(QStringLiteral("Não foi possível ativar a balança de checkout.\r\nFavor verificar as configurações da balança.\r\n\r\n") +
              QString::fromStdString(kv::core::MensagemOperador(e)),
          QStringLiteral("aviso"), QStringLiteral("TopCentro"), 5);
  }
}

void TFrmConfiguracao::btnAtivarBalCheckoutTap() {
  // The guard gives the button back only while the test has not opened the scale.
  kv::shell::ComponentClick(btnAtivarBalCheckout, 100, [] { return !BalancaTesteAberta(); });
  AtivarBalancaTeste();
}

void TFrmConfiguracao::svgReduzBalCktClick() { secBalCkt->Alternar(); }

void TFrmConfiguracao::svgReduzBalRetClick() { secBalRet->Alternar(); }

// Closes the test and clears the reading. BalancaTesteAtivada stays set: the checkout scale has
// not been activated again yet, and FrameExit or a save does that.
void TFrmConfiguracao::btnDesativarBalCheckoutTap() {
  ComponentClick(btnDesativarBalCheckout);
  DesativarBalancaTeste();
  edtPeso->clear();
  mmMensagemBalCkt->clear();
  btnAtivarBalCheckout->setEnabled(true);
  // The guard gives the tapped button back after 100 ms, so disabling it now would be undone. At
  // 120 ms the guard is over and the button stays off; the weight button is turned off again for
  // the same reason, in case it was tapped just before.
  QTimer::singleShot(120, this, [this] {
    btnDesativarBalCheckout->setEnabled(false);
    btnLerPeso->setEnabled(false);
  });
  btnLerPeso->setEnabled(false);
}

void TFrmConfiguracao::btnLerPesoTap() {
  ComponentClick(btnLerPeso);
  // One call gives both the weight, shown in Brazilian number format, and the scale's answer,
  // shown as the message.
  const auto [peso, resposta] = LerPesoTeste();
  edtPeso->setText(Q(kv::core::FloatToStrBR(peso)));
  mmMensagemBalCkt->setPlainText(resposta);
}

void TFrmConfiguracao::btnGerarArquivoBalRetaguardaTap() {
  ComponentClick(btnGerarArquivoBalRetaguarda);
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Gerando arquivo da balança..."));
  // The format, sector radio, sector edit and folder edit are copied here, at the tap, and handed to the
  // worker: Qt widgets may only be read on the main thread.
  TGeracaoCargaBalanca g;
  g.Modelo = cbModeloBalancaRetaguarda->currentIndex();
  g.PorCategoria = RadiosUm["setor_produtos"]->isChecked();
  g.SetorGeral = S(Edits["codigo_setor_geral"]->text());
  g.Pasta = S(Edits["caminho_arquivo_balanca_ret"]->text());
  const std::string empresa = Empresa();
  kv::core::TMyThread::Anonymous([g, empresa] {
    // The half second passes on the worker, so the main thread is free to paint the overlay in the
    // meantime.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    try {
      GerarArquivoBalanca(empresa, g);
    } catch (const ESemProdutosBalanca& e) {
      // Having no products for the scale is a condition the operator can correct, so it gets a
      // warning and no log entry; other failures are logged and shown as errors.
      Toast(QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("aviso"), QStringLiteral("TopCentro"), 5);
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "btnGerarArquivoBalRetaguardaTap", kUnidadeFrmConfiguracao);
      Toast(QStringLiteral("Não foi possível gerar o arquivo!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"),
            QStringLiteral("TopCentro"), 5);
    }
  }, [] { FecharAguardando(); });
}

void TFrmConfiguracao::btnAbrirCaminhoArqBalTap() {
  ComponentClick(btnAbrirCaminhoArqBal);
  const QString pasta = Edits["caminho_arquivo_balanca_ret"]->text();
  // A folder that does not exist (or no file manager on the machine) would leave the tap doing nothing
  // at all, with the operator not knowing why: say so.
  if (!DialogosConfiguracao().AbrirPasta || !DialogosConfiguracao().AbrirPasta(pasta))
    Toast(QStringLiteral("Não foi possível abrir a pasta ") + pasta, QStringLiteral("aviso"));
}

void TFrmConfiguracao::rcBuscarCaminhoBalRetTap() {
  ComponentClick(rcBuscarCaminhoBalRet);
  // Cancelling the dialog, or having none installed, gives an empty text, and the folder in the
  // field is then kept.
  const QString pasta = DialogosConfiguracao().EscolherPasta ? DialogosConfiguracao().EscolherPasta(this) : QString();
  if (!pasta.isEmpty()) Edits["caminho_arquivo_balanca_ret"]->setText(pasta);
}

// ---------------------------------------------------------------------------- Fiscal, Sinc., Geral

void TFrmConfiguracao::btnInformacoesCertificadoTap() {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Consultando informações do certificado..."));
  kv::core::TMyThread::Anonymous([] {
    const TAvisoConfiguracao a = InformacoesCertificado();
    if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [] { FecharAguardando(); });
}

void TFrmConfiguracao::btnCertificadoTokenTap() {
  ComponentClick(btnCertificadoToken);
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Consultando certificados do token..."));
  // The worker can outlast the screen. The guarded pointer turns null when the screen is
  // destroyed, and the completion then skips the refresh but still closes the overlay.
  QPointer<TFrmConfiguracao> self(this);
  kv::core::TMyThread::Anonymous([] {
    const TAvisoConfiguracao a = SelecionarCertificadoToken();
    if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [self] {
    FecharAguardando();
    // Shows the new certificate state at once, by reloading the fiscal page and nothing else.
    if (self) self->CarregarFiscal();
  });
}

void TFrmConfiguracao::btnRemoverCertificadoTokenTap() {
  ComponentClick(btnRemoverCertificadoToken);
  // As with choosing a token certificate, the page is refreshed in the completion, once the worker
  // has finished the removal.
  QPointer<TFrmConfiguracao> self(this);
  kv::core::TMyThread::Anonymous([] {
    const TAvisoConfiguracao a = RemoverCertificadoToken();
    Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [self] {
    if (self) self->CarregarFiscal();
  });
}

void TFrmConfiguracao::btnStatusServicoTap() {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Consultando status do serviço..."));
  kv::core::TMyThread::Anonymous([] {
    const TAvisoConfiguracao a = StatusServico();
    Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [] { FecharAguardando(); });
}

void TFrmConfiguracao::btnAtualizarNcmTap() {
  ComponentClick(btnAtualizarNcm);
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Aguarde..."));
  // A successful update shows no message: the overlay closes and that is all. Failures are logged
  // and shown.
  kv::core::TMyThread::Anonymous([] {
    try {
      kv::sync::SincronizacaoService().ReceberNcmEmpresa();
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "btnAtualizarNcmTap", kUnidadeFrmConfiguracao);
      Toast(QStringLiteral("Não foi possível atualizar os NCM's!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"),
            QStringLiteral("TopCentro"), 5);
    }
  }, [] { FecharAguardando(); });
}

void TFrmConfiguracao::btnSincronizarTap() {
  ComponentClick(btnSincronizar);
  // The receiving screen opens only if the connection check passes; otherwise the tap ends here.
  if (!kv::core::TemInternet(true)) return;
  if (auto* w = TFrmBackGround::Instance(); w && w->Route())
    w->Route()->Open("ROUTE/SINCRONIZAR_RECEBIMENTO", kv::shell::TRouteParams::New(), kv::shell::TREffectType::etNone);
}

// Takes all the banner controls from one state to the other: label and colour, "Alterar" or
// "Importar" on the button, and the delete button shown only when there is something to delete.
void TFrmConfiguracao::AtualizarEstadoBanner(bool presente) {
  txtEstadoBanner->setText(presente ? QStringLiteral("BANNER DISPONÍVEL") : QStringLiteral("NENHUM BANNER"));
  txtEstadoBanner->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; border-radius: 6px; padding: 6px 10px; "
                                                "background: %1; }")
                                     .arg(presente ? QStringLiteral("#22C55E") : QStringLiteral("#FA8C16")));
  btnImportarBanner->setText(presente ? QStringLiteral("Alterar") : QStringLiteral("Importar"));
  btnExcluirBanner->setVisible(presente);
}

void TFrmConfiguracao::btnImportarBannerTap() {
  const QString arquivo = DialogosConfiguracao().EscolherBanner ? DialogosConfiguracao().EscolherBanner(this) : QString();
  // A text in the result is a refusal: it is shown and nothing is imported. A cancelled dialog
  // passes through here too, with an empty path.
  const TAvisoConfiguracao recusa = ValidarArquivoBanner(arquivo);
  if (!recusa.Texto.isEmpty()) {
    Aviso(recusa);
    return;
  }
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Salvando banner..."));
  const std::string empresa = Empresa();
  QPointer<TFrmConfiguracao> self(this);
  // The worker fills it and the completion reads it; the shared pointer keeps it alive between the
  // two, also if the screen is closed meanwhile.
  auto resultado = std::make_shared<TResultadoBanner>();
  kv::core::TMyThread::Anonymous(
      [arquivo, empresa, resultado] {
        try {
          *resultado = ImportarBanner(arquivo, empresa, [](const std::string& f) {
            // ImportarBanner receives the upload as a function, and this is the call that sends
            // the file and returns its address.
            return kv::sync::Sincronizacao().Interno().ArquivoGerarUrl(f, "temporario");
          });
        } catch (const std::exception& e) {
          // Said: ending silently, a failed import looked like a banner saved.
          kv::core::DM().RegistrarExcecao(e, "btnImportarBannerTap", kUnidadeFrmConfiguracao);
          // After a failure the list is asked again, because the state on screen must tell whether
          // a banner is there now, not whether this import worked.
          resultado->BannerPresente = !kv::core::Banner().PegarPrimeiraUrl().empty();
          resultado->Aviso = {QStringLiteral("Não foi possível salvar o banner!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
                              QStringLiteral("erro"), 5};
        }
      },
      [self, resultado] {
        FecharAguardando();
        // The state label needs the screen; the message below does not and appears in either case.
        if (self) self->AtualizarEstadoBanner(resultado->BannerPresente);
        if (!resultado->Aviso.Texto.isEmpty())
          Toast(resultado->Aviso.Texto, resultado->Aviso.Tipo, resultado->Aviso.Posicao, resultado->Aviso.Segundos);
      });
}

void TFrmConfiguracao::btnExcluirBannerTap() {
  QPointer<TFrmConfiguracao> self(this);
  // Nothing is deleted until "SIM" is chosen. The question may outlive the screen, hence the
  // guarded pointer in its callback.
  kv::shell::MyShowMessage(
      QStringLiteral("Deseja realmente excluir o banner?"),
      [self] {
        try {
          ExcluirBanner(Empresa());
          // A list with a second banner (received from the server) still shows it at the sale: saying
          // "NENHUM BANNER" then would be wrong.
          if (self) self->AtualizarEstadoBanner(!kv::core::Banner().PegarPrimeiraUrl().empty());
        } catch (const std::exception& e) {
          kv::core::DM().RegistrarExcecao(e, "btnExcluirBannerTap", kUnidadeFrmConfiguracao);
          Toast(QStringLiteral("Não foi possível excluir o banner!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"),
                QStringLiteral("TopCentro"), 5);
        }
      },
      nullptr, nullptr, QStringLiteral("SIM"), QStringLiteral("NÃO"));
}

// Runs the backup behind the overlay. The worker waits half a second first, as in the scale file
// action, and a result without text closes the overlay with no message.
void TFrmConfiguracao::btnEfetuarBackupTap() {
  ComponentClick(btnEfetuarBackup);
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Efetuando backup..."));
  kv::core::TMyThread::Anonymous([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const TAvisoConfiguracao a = EfetuarBackupBanco();
    if (!a.Texto.isEmpty()) Toast(a.Texto, a.Tipo, a.Posicao, a.Segundos);
  }, [] { FecharAguardando(); });
}

// Prepares the reset and then asks for consent. The worker goes first, with a send of the pending
// data handed to PrepararReset; after it comes either the supervisor's password or a plain
// confirmation, and ResetarPdv runs from the answer.
void TFrmConfiguracao::btnResetarPdvTap() {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Verificando pendências de sincronização..."));
  const auto& venda = kv::sync::SincronizacaoUI().VendaAbertaIdpk;
  // The hook that tells the open sale may not be set; the id is then empty. It is read here on the
  // main thread and copied into the worker.
  const std::string aberta = venda ? venda() : std::string();
  QPointer<TFrmConfiguracao> self(this);
  kv::core::TMyThread::Anonymous(
      [aberta] { PrepararReset(aberta, [aberta] { kv::sync::SincronizacaoService().EnviarTudo("", aberta); }); },
      [self] {
        FecharAguardando();
        if (!self) return;
        const auto& senha = kv::shell::ShellServices().SolicitarSenhaSupervisor;
        // The password is asked for when one is configured and the prompt is available. If either
        // is lacking, the confirmation question below takes its place.
        if (!kv::core::Parametros().GetValueByProperty("senha_supervisor").empty() && senha) {
          senha(QStringLiteral("RESETAR KORVESSA LOCAL"), [self] {
            if (self) self->ResetarPdv(false);
          });
          return;
        }
        kv::shell::MyShowMessage(
            QStringLiteral("Deseja realmente resetar o Korvessa Local?\r\n\r\nCaso efetuar o logof, todos os seus dados serão "
                           "apagados deste dispositivo."),
            [self] {
              if (self) self->ResetarPdv(true);
            },
            nullptr, nullptr, QStringLiteral("Resetar"), QStringLiteral("Voltar"));
      });
}

// Wipes the local data and restarts the program if that worked. `noTrabalhador` says where the
// work runs: on a worker after the confirmation question, on the calling thread after the
// supervisor's password.
void TFrmConfiguracao::ResetarPdv(bool noTrabalhador) {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Resetando Korvessa... Aguarde!"));
  // Read before the work starts, while the signed-in user's data is still there.
  const std::string email = kv::core::Usuario().DadosUsuario().Email;
  // Tells the second step whether the first one finished. It is shared because on a worker the two
  // lambdas run at different times, after this method has returned.
  auto ok = std::make_shared<bool>(false);
  auto trabalho = [email, ok] {
    try {
      kv::backoffice::ResetarPdv(email);
      *ok = true;
    } catch (const std::exception& e) {
      // Only logged: the overlay closes and the program stays open.
      kv::core::DM().RegistrarExcecao(e, "ResetarPdv", kUnidadeFrmConfiguracao);
    }
  };
  auto fim = [ok] {
    FecharAguardando();
    // A restart follows a completed reset only. After a failure the overlay has been closed and
    // the program goes on.
    if (*ok) kv::core::RestartApplication();
  };
  if (noTrabalhador) {
    kv::core::TMyThread::Anonymous(trabalho, fim);
  } else {
    // The same two steps, one after the other on this thread; the method returns when both are
    // done.
    trabalho();
    fim();
  }
}

}  // namespace kv::backoffice
