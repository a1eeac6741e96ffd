/*
 * Draws the NFC-e list screen: cards read page by page, totals by status and a filter panel whose
 * choice is kept in a JSON file. SetParams comes before FrameEnter, which builds the panel on the
 * first entry and starts the listing. IniciarListagem copies filter and search text, reads on a
 * worker and hands the page back to the main thread, where AdicionarCards arms the last card to
 * ask for the next one when it is painted. FFiltro->Filtro is the shared choice that chips, totals
 * and listing follow. FVersaoListagem marks the newest listing, so results of an older one are
 * dropped.
 */
#include "fiscal/nfce/screens/frm_nfce.h"

#include <chrono>
#include <thread>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "fiscal/nfce/screens/estilo_nfce.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/worker.h"

namespace kv::nfce {

namespace {

// Unit name given to Registrar with each error this screen logs.
constexpr const char* kUnidadeFrmNfce = "frame.nfce";
// Column widths (0: the recipient takes the rest); with the side menu open the whole list fits the
// counter's 1024-pixel screen.
constexpr int kLarguras[] = {95, 65, 0, 95, 75, 45, 100, 40};
// The header's right margin after its "Status" and "Tipo" columns: 23 while the list's scroll bar
// shows, else 4.
constexpr int kMargemStatus = 4, kMargemStatusRolagem = 23;
// Card tag and totals colours by status code (0: Total / the default "FINALIZADA").
const char* const kCorTag[] = {"#FA541C", "#1D39C4", "#FFA500", "#389E0D", "#FA541C", "#531DAB", "#FA541C"};
const char* const kCorTotal[] = {"#1F2937", "#1D39C4", "#FF9E00", "#52C41A", "#F5222E", "#722ED1", "#595C97"};

// The object name is what ties a label to its rule in the style sheet, such as "celulaNfce" or
// "chipFiltro".
QLabel* Texto(const QString& t, const char* objeto, QWidget* pai) {
  auto* l = new QLabel(t, pai);
  l->setObjectName(QLatin1String(objeto));
  return l;
}

QString Moeda(double v) { return QString::fromStdString(core::FormatarMoedaBR(v)); }

// Registers the click but drops the answer of ComponentClick, so the caller goes on either way.
// VendaTap tests that answer itself to refuse a quick second tap.
void Guardar(QWidget* w) { shell::ComponentClick(w, 100); }

// Built once, on the first call, and then shared. The rules of this screen come after those of
// EstiloNfce, so they win where both set the same property with the same selector weight. The
// "destaque" rule depends on the dynamic property that DestacarTotalizador sets.
const QString& EstiloLista() {
  static const QString s = EstiloNfce() + QStringLiteral(R"(
#tituloNfce { font-size: 20px; font-weight: 600; color: #1F2937; }
#totalizadorNfce { background: white; border: 1px solid #E5E7EB; border-radius: 6px; }
#totalizadorNfce[destaque="true"] { background: #F0F2F4; }
#tituloTotalizador { color: #4B5563; font-size: 12px; }
#valorTotalizador { font-size: 15px; font-weight: 700; }
#chipFiltro { background: #E6F7FF; color: #0958D9; border: 1px solid #91CAFF; border-radius: 12px; padding: 2px 4px; }
#cardNfce { background: white; border-bottom: 1px solid #E5E7EB; }
#celulaNfce { color: #1F2937; font-size: 13px; }
#destinatarioVazio { color: #808080; font-size: 13px; }
#edtBuscarNfce { min-height: 40px; }
#conteudoCupons { background: white; }
#vsCupons QScrollBar:vertical { width: 19px; }
)");
  return s;
}

}  // namespace

// One instance for the whole program, returned by reference so that a hook set here is seen by
// VendaTap, which looks it up at every tap.
TGanchosListaNfce& GanchosListaNfce() {
  static TGanchosListaNfce g;
  return g;
}

// --- card ------------------------------------------------------------------------------------------

TFrmCardNfce::TFrmCardNfce(const TDadosNfce& d, QWidget* parent) : QFrame(parent), Dados(d) {
  setObjectName(QStringLiteral("cardNfce"));
  // AdicionarCards multiplies the number of cards by this same 50 to tell whether the scroll bar
  // shows; change both together.
  setFixedHeight(50);
  setCursor(Qt::PointingHandCursor);
  // A mouse click does not give the card the focus, only Tab or setFocus does. VendaTap relies on
  // this to tell a card opened by keys from one opened by a tap.
  setFocusPolicy(Qt::TabFocus);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 0, 12, 0);
  h->setSpacing(6);
  auto* data = new QWidget(this);
  data->setFixedWidth(kLarguras[0]);
  auto* hd = new QHBoxLayout(data);
  hd->setContentsMargins(0, 0, 0, 0);
  hd->setSpacing(2);
  TxtData = Texto(d.Data.toString(QStringLiteral("dd/MM/yyyy")), "celulaNfce", data);
  ImgPendente = new QLabel(data);
  ImgPendente->setPixmap(shell::IconePixmap(QStringLiteral("aviso"), 14, QColor(0xF5, 0x9E, 0x0B)));
  ImgPendente->setToolTip(QStringLiteral("Venda/Nfce pendente de envio ao KorvessaWeb"));
  ImgPendente->setVisible(d.Pendente);
  SvgErroSincronizacao = new QLabel(data);
  SvgErroSincronizacao->setPixmap(shell::IconePixmap(QStringLiteral("erro"), 14, QColor(0xF5, 0x22, 0x2D)));
  SvgErroSincronizacao->setToolTip(d.ErroSincronizacao.isEmpty() ? QStringLiteral("Erro na sincronização com o KorvessaWeb")
                                                                 : d.ErroSincronizacao);
  SvgErroSincronizacao->setVisible(!d.ErroSincronizacao.isEmpty());
  hd->addWidget(TxtData);
  hd->addWidget(ImgPendente);
  hd->addWidget(SvgErroSincronizacao);
  hd->addStretch(1);
  TxtHora = Texto(d.Hora, "celulaNfce", this);
  TxtDestinatario = Texto(d.Destinatario, d.SemDestinatario() ? "destinatarioVazio" : "celulaNfce", this);
  TxtValor = Texto(Moeda(d.Valor), "celulaNfce", this);
  TxtNumeroNfce = Texto(d.TextoNumero(), "celulaNfce", this);
  TxtSerieNfce = Texto(d.TextoSerie(), "celulaNfce", this);
  // Guards the colour table: a code outside 1 to 6, such as 7, takes entry 0. The tag's text still
  // comes from the unchanged d.Status.
  const int status = d.Status >= 1 && d.Status <= 6 ? d.Status : 0;
  FStatus = TagStatusNfce(d.Status);
  TxtStatus = Texto(FStatus, "tagStatus", this);
  PintarTagNfce(TxtStatus, QLatin1String(kCorTag[status]));
  // Replaces the general pending hint set above; the icon itself stays visible because Pendente is
  // true.
  if (d.Status == 2 && d.Pendente)
    ImgPendente->setToolTip(QStringLiteral("Não é possível sincronizar NFC-e que não esteja com o status EMITIDA!"));
  txtTipo = Texto(d.NfceRecebimento ? QStringLiteral("R") : QStringLiteral("V"), "tagTipo", this);
  PintarTagNfce(txtTipo, d.NfceRecebimento ? QStringLiteral("#2F54EB") : QStringLiteral("#52C41A"));
  txtTipo->setToolTip(d.NfceRecebimento ? QStringLiteral("NFC-e de um recebimento de conta")
                                        : QStringLiteral("NFC-e de uma venda"));
  txtTipo->setAlignment(Qt::AlignCenter);
  // Same order as kLarguras and as the header titles in the screen's constructor; a column moved
  // in one of them has to move in all three.
  QWidget* colunas[] = {data, TxtHora, TxtDestinatario, TxtValor, TxtNumeroNfce, TxtSerieNfce, TxtStatus, txtTipo};
  for (int i = 0; i < 8; ++i) {
    if (kLarguras[i] == 0) {
      h->addWidget(colunas[i], 1);
    } else if (i == 6 || i == 7) {
      auto* caixa = new QWidget(this);
      // The tag sits in a box of the column's width with a stretch after it, so its coloured
      // background hugs the text while the column still lines up with the header.
      caixa->setFixedWidth(kLarguras[i]);
      auto* hc = new QHBoxLayout(caixa);
      hc->setContentsMargins(0, 0, 0, 0);
      hc->addWidget(colunas[i], 0, Qt::AlignVCenter);
      hc->addStretch(1);
      h->addWidget(caixa);
    } else {
      colunas[i]->setFixedWidth(kLarguras[i]);
      h->addWidget(colunas[i]);
    }
  }
  Pintar("white");
}

// The card's own sheet overrides the background of the inherited #cardNfce rule and leaves its
// bottom border in force. Selecting by object name keeps the colour off the child labels.
void TFrmCardNfce::Pintar(const char* cor) {
  setStyleSheet(QStringLiteral("#cardNfce { background: %1; }").arg(QLatin1String(cor)));
}

// A card that loses the selection stays grey while it holds the keyboard, so the operator does not
// lose sight of the focus.
void TFrmCardNfce::Selecionar(bool s) {
  selecionado_ = s;
  Pintar(s || hasFocus() ? "#F0F2F4" : "white");
}

// Tells the list, once, that this card has come into view. The callback is taken out before it is
// queued, so a second paint cannot queue it again, and it is set to null because a moved-from
// std::function has no defined content. It runs from the event loop, since it changes the list and
// must not do so in the middle of painting; with the card as context, it is dropped if the card is
// destroyed first.
void TFrmCardNfce::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (AoPintar) {
    auto f = std::move(AoPintar);
    AoPintar = nullptr;
    QTimer::singleShot(0, this, f);
  }
}

void TFrmCardNfce::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (AoClicar) AoClicar();
}

void TFrmCardNfce::enterEvent(QEnterEvent*) { Pintar("#F0F2F4"); }
void TFrmCardNfce::leaveEvent(QEvent*) { Pintar("white"); }

// Enter and Space act as a tap, and a key held down counts once because repeats are skipped. The
// arrows move the focus between neighbouring cards and are accepted even at either end, so they do
// not travel on to the parent widgets.
void TFrmCardNfce::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      e->accept();
      if (!e->isAutoRepeat() && AoClicar) AoClicar();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      e->accept();
      QLayout* l = parentWidget() ? parentWidget()->layout() : nullptr;
      if (!l) return;
      const int passo = e->key() == Qt::Key_Down ? 1 : -1;
      // Walks the layout from this card and skips items that are not cards, such as the final
      // stretch. Up on the first card starts at index -1, so the loop does not run and the focus
      // stays.
      for (int i = l->indexOf(this) + passo; i >= 0 && i < l->count(); i += passo)
        if (auto* c = qobject_cast<TFrmCardNfce*>(l->itemAt(i)->widget())) {
          c->setFocus(passo > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
          return;
        }
      return;
    }
    default:
      QFrame::keyPressEvent(e);
  }
}

void TFrmCardNfce::focusInEvent(QFocusEvent* e) {
  QFrame::focusInEvent(e);
  Pintar("#F0F2F4");
  // The card holding the keyboard is brought into view (the last one's painting loads the next page).
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      area->ensureWidgetVisible(this, 0, 0);
      break;
    }
}

// The grey remains while the card is selected or under the mouse, as either of them is a reason of
// its own for it.
void TFrmCardNfce::focusOutEvent(QFocusEvent* e) {
  QFrame::focusOutEvent(e);
  if (!selecionado_ && !underMouse()) Pintar("white");
}

// --- filter panel ----------------------------------------------------------------------------------

TFrmFiltroNfce::TFrmFiltroNfce(std::function<std::vector<TVendedorFiltro>()> vendedores, QDate hoje, QWidget* owner)
    : shell::TFrmFiltroPai(owner, QStringLiteral("TFrmFiltroNfce")), lerVendedores_(std::move(vendedores)), hoje_(hoje) {
  // The base class supplies the panel and its buttons; only the fields are built here, and the
  // form goes in at the top of Campos().
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignLeft);
  const auto data = [this] {
    auto* d = new QDateEdit(this);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumHeight(40);
    return d;
  };
  DeData = data();
  AteData = data();
  auto* datas = new QHBoxLayout;
  datas->addWidget(DeData, 1);
  datas->addWidget(new QLabel(QStringLiteral("Até:"), this));
  datas->addWidget(AteData, 1);
  form->addRow(QStringLiteral("Emissão:"), datas);
  cbbStatus = new QComboBox(this);
  // The items follow the status codes, so the index chosen here is itself the code that the
  // filter, the totals and FiltrarPorStatus use.
  cbbStatus->addItems(NomesStatusNfce());
  cbbVendedor = new QComboBox(this);
  CbbSincronizacao = new QComboBox(this);
  CbbSincronizacao->addItems(TFiltroNfce::NomesSincronizacao());
  for (auto* c : {cbbStatus, cbbVendedor, CbbSincronizacao}) c->setMinimumHeight(40);
  form->addRow(QStringLiteral("Status:"), cbbStatus);
  form->addRow(QStringLiteral("Vendedor:"), cbbVendedor);
  form->addRow(QStringLiteral("Sincronização:"), CbbSincronizacao);
  Campos()->insertLayout(0, form);
  AssembleSQL();
  // Has to come before LoadFilterFilePath: the saved choice is read against vendedores_, and
  // Mostrar can only select a seller already in the combo box.
  CarregarVendedores();
  LoadFilterFilePath();
}

void TFrmFiltroNfce::CarregarVendedores() {
  cbbVendedor->clear();
  cbbVendedor->addItem(QStringLiteral("Todos"), QString());
  try {
    vendedores_ = lerVendedores_ ? lerVendedores_() : std::vector<TVendedorFiltro>{};
  } catch (const std::exception&) {
    vendedores_.clear();
  }
  for (const auto& v : vendedores_) cbbVendedor->addItem(v.Nome, v.Idpk);
}

void TFrmFiltroNfce::Mostrar(const TFiltroNfce& f) {
  DeData->setDate(f.De);
  AteData->setDate(f.Ate);
  cbbStatus->setCurrentIndex(f.Status);
  CbbSincronizacao->setCurrentIndex(f.Sincronizacao);
  const int v = f.VendedorIdpk.isEmpty() ? 0 : cbbVendedor->findData(f.VendedorIdpk);
  cbbVendedor->setCurrentIndex(v < 0 ? 0 : v);
}

void TFrmFiltroNfce::AssembleSQL() {
  // The choice is kept as indexes, the seller's id and the dates; the list builds its conditions from them.
  Filtro.Status = std::max(0, cbbStatus->currentIndex());
  // A combo box with nothing selected reports -1; the lower bound turns that into 0, the entry
  // that does not filter.
  Filtro.Sincronizacao = std::max(0, CbbSincronizacao->currentIndex());
  Filtro.VendedorIdpk = cbbVendedor->currentIndex() > 0 ? cbbVendedor->currentData().toString() : QString();
  Filtro.VendedorNome = cbbVendedor->currentIndex() > 0 ? cbbVendedor->currentText() : QString();
  Filtro.De = DeData->date();
  Filtro.Ate = AteData->date();
}

// Starts from the default period and lets the saved file change it. The parser is told not to
// throw, so a file that is absent or is not valid JSON simply leaves the defaults.
void TFrmFiltroNfce::LoadFilterFilePath() {
  TFiltroNfce f;
  f.PeriodoPadrao(hoje_);
  QFile arquivo(filtroFilePath);
  if (arquivo.open(QIODevice::ReadOnly)) {
    const core::Json j = core::Json::parse(arquivo.readAll().toStdString(), nullptr, false);
    if (!j.is_discarded()) f.LerJson(j, vendedores_);
  }
  Mostrar(f);
  // Assembled again from the loaded choice: the totals follow its seller and synchronisation, as the list shown does.
  AssembleSQL();
}

void TFrmFiltroNfce::Open(const QByteArray& params) {
  FiltroCancelado = false;
  // Snapshot that Close puts back on the controls when the panel is cancelled, so edits not
  // applied do not reappear at the next opening.
  instantaneo_ = Filtro;
  shell::TFrmFiltroPai::Open(params);
}

// FiltroCancelado is read after the base has closed. Restoring the controls is enough on a cancel,
// because Filtro changes only through AssembleSQL.
void TFrmFiltroNfce::Close() {
  shell::TFrmFiltroPai::Close();
  if (FiltroCancelado) Mostrar(instantaneo_);
}

// AssembleSQL comes first because eventApply reads Filtro to refresh the chips and start the
// listing. The file is written after that, so the new list does not wait for the disk.
void TFrmFiltroNfce::btnSalvarFiltroTap() {
  AssembleSQL();
  if (eventApply) eventApply();
  Close();
  // QFile does not create folders, so the path is made first. If the file cannot be opened the
  // choice still holds for this screen, but is not there to be loaded by the next one.
  QDir().mkpath(QFileInfo(filtroFilePath).absolutePath());
  QFile::remove(filtroFilePath);
  QFile arquivo(filtroFilePath);
  if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
    arquivo.write(QByteArray::fromStdString(Filtro.ParaJson().dump(-1, ' ', true)));
  arquivo.close();
  shell::TFrmFiltroPai::btnSalvarFiltroTap();
}

void TFrmFiltroNfce::btnLimparFiltroTap() {
  shell::TFrmFiltroPai::btnLimparFiltroTap();
  // Makes Close run Mostrar with instantaneo_, which is why the snapshot is replaced below before
  // Close is called.
  FiltroCancelado = true;
  TFiltroNfce f;
  f.PeriodoPadrao(hoje_);
  Mostrar(f);
  // Kept as the cleared choice: "Aguardando" restored on the panel beside a list of every status would filter the next "Aplicar" unseen.
  instantaneo_ = f;
  AssembleSQL();
  if (eventApply) eventApply();
  Close();
}

// --- screen ----------------------------------------------------------------------------------------

TFrmNfce::TFrmNfce(TAmbienteListaNfce ambiente, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(ambiente)), ctx_(*amb_.Contexto) {
  // ctx_ is a reference bound through amb_.Contexto, so that pointer must not be null and the
  // context has to outlive the screen.
  setObjectName(QStringLiteral("frmNfce"));
  QWidget* c = Cartao();
  c->setStyleSheet(EstiloLista());
  Conteudo()->addWidget(Texto(QStringLiteral("Cupons Fiscais (NFC-e)"), "tituloNfce", c));

  rcTotalizadores = new QWidget(c);
  auto* ht = new QHBoxLayout(rcTotalizadores);
  ht->setContentsMargins(0, 0, 0, 0);
  ht->setSpacing(8);
  // This is the order on screen, with Total (0) last. The arrays are indexed by status code and
  // not by position, so other code can loop from 0 to 6 without knowing this order.
  for (int status : {2, 1, 3, 4, 5, 6, 0}) {
    auto* box = new QFrame(rcTotalizadores);
    box->setObjectName(QStringLiteral("totalizadorNfce"));
    // 140 wide; seven of them and their gaps need 1028 px, more than the 1024-wide window leaves the
    // card, where fixed boxes would cut the Total box off: in a narrow window they share the width.
    box->setMinimumWidth(96);
    box->setMaximumWidth(140);
    box->setCursor(Qt::PointingHandCursor);
    auto* vb = new QVBoxLayout(box);
    vb->setContentsMargins(0, 0, 0, 6);
    vb->setSpacing(2);
    auto* linha = new QFrame(box);
    linha->setFixedHeight(3);
    linha->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 6px; border-top-right-radius: 6px;")
                             .arg(QLatin1String(status == 0 ? "#00ACFA" : kCorTotal[status])));
    const QString nome = status == 0 ? QStringLiteral("Total") : NomesStatusNfce()[status];
    txtTituloTotalizador[status] = Texto(nome + QStringLiteral(" (0)"), "tituloTotalizador", box);
    txtValorTotalizador[status] = Texto(QStringLiteral("R$ 0,00"), "valorTotalizador", box);
    txtValorTotalizador[status]->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(kCorTotal[status])));
    // Seven boxes share a narrow window: a name with its count goes to a second line rather than lose
    // its end ("Aguardando (0").
    txtTituloTotalizador[status]->setWordWrap(true);
    vb->addWidget(linha);
    for (auto* l : {txtTituloTotalizador[status], txtValorTotalizador[status]}) {
      // AjustarValorTotalizador reads these side margins back to learn how much width is left for
      // the amount.
      l->setContentsMargins(10, 0, 10, 0);
      vb->addWidget(l);
    }
    // A plain QFrame has no click signal: eventFilter turns a mouse release on the box into a
    // status filter, and a resize into a new fit of its amount.
    box->installEventFilter(this);
    rcTotalizador[status] = box;
    // Equal stretch shares the row between the two limits: at 96 each, seven boxes and six gaps of
    // 8 need 672 + 48 = 720 pixels.
    ht->addWidget(box, 1);
  }
  ht->addStretch(0);
  Conteudo()->addWidget(rcTotalizadores);

  auto* barra = new QHBoxLayout;
  btnFiltro = new QPushButton(QStringLiteral("Filtros"), c);
  btnFiltro->setObjectName(QStringLiteral("btnSecundario"));
  btnFiltro->setMinimumHeight(44);
  barra->addWidget(btnFiltro);
  // The chips start empty; AtualizarFiltrosAplicados fills them once FrameEnter has built the
  // filter panel.
  rrFiltroData = Texto(QString(), "chipFiltro", c);
  rrFiltroStatus = Texto(QString(), "chipFiltro", c);
  rrFiltroVendedor = Texto(QString(), "chipFiltro", c);
  rrFiltroSincronizacao = Texto(QString(), "chipFiltro", c);
  for (auto* chip : {rrFiltroData, rrFiltroStatus, rrFiltroVendedor, rrFiltroSincronizacao}) {
    // A chip is as wide as its text; the search field gives way instead.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    barra->addWidget(chip);
  }
  barra->addStretch(1);
  edtBuscar = new QLineEdit(c);
  edtBuscar->setObjectName(QStringLiteral("edtBuscarNfce"));
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome ou código"));
  edtBuscar->setMinimumWidth(180);
  edtBuscar->setMaximumWidth(320);
  kv::shell::DicaInteira(edtBuscar);  // whole, over two lines, where the chips leave the field narrower than it
  rcApagar = new QPushButton(c);
  rcApagar->setObjectName(QStringLiteral("btnApagarBusca"));
  rcApagar->setIcon(shell::Icone(QStringLiteral("fechar"), Qt::white));
  rcApagar->setFixedSize(30, 30);
  rcApagar->hide();
  btnBuscar = new QPushButton(c);
  btnBuscar->setObjectName(QStringLiteral("btnBuscarAzul"));
  btnBuscar->setIcon(shell::Icone(QStringLiteral("venda-buscar"), Qt::white));
  btnBuscar->setFixedSize(44, 44);
  barra->addWidget(edtBuscar);
  barra->addWidget(rcApagar);
  barra->addWidget(btnBuscar);
  Conteudo()->addLayout(barra);

  auto* lista = new QFrame(c);
  auto* lv = new QVBoxLayout(lista);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(0);
  auto* cab = new QFrame(lista);
  cab->setObjectName(QStringLiteral("cabecalhoLista"));
  cab->setFixedHeight(36);
  auto* hc = new QHBoxLayout(cab);
  hc->setContentsMargins(12, 0, 12, 0);
  hc->setSpacing(6);
  // Kept so that AdicionarCards can change the right margin when the scroll bar appears.
  cabecalho_ = hc;
  // Runs along kLarguras in step with the titles, so both need the same eight entries in the same
  // order.
  int i = 0;
  for (const char* t : {"Data", "Hora", "Destinatário", "Valor", "Número", "Série", "Status", "Tipo"}) {
    auto* l = Texto(QString::fromUtf8(t), "rotuloColuna", cab);
    if (kLarguras[i]) {
      l->setFixedWidth(kLarguras[i]);
      hc->addWidget(l);
    } else {
      hc->addWidget(l, 1);
    }
    if (i == 6) colunaStatus_ = l;
    ++i;
  }
  lv->addWidget(cab);
  vsCupons = new QScrollArea(lista);
  vsCupons->setObjectName(QStringLiteral("vsCupons"));
  vsCupons->setWidgetResizable(true);
  vsCupons->setFrameShape(QFrame::NoFrame);
  vsCupons->setFocusPolicy(Qt::NoFocus);  // the cards take the keyboard, the list follows them
  auto* conteudo = new QWidget(vsCupons);
  conteudo->setObjectName(QStringLiteral("conteudoCupons"));
  listaLayout_ = new QVBoxLayout(conteudo);
  listaLayout_->setContentsMargins(0, 0, 0, 0);
  listaLayout_->setSpacing(0);
  // Stays the last item of the layout. It pushes the cards to the top when they are few, and
  // AdicionarCards inserts each new card just before it.
  listaLayout_->addStretch(1);
  vsCupons->setWidget(conteudo);
  lv->addWidget(vsCupons, 1);
  lyVazio = new QWidget(lista);
  auto* vv = new QVBoxLayout(lyVazio);
  auto* icone = new QLabel(lyVazio);
  icone->setPixmap(shell::IconePixmap(QStringLiteral("venda-buscar"), 56, QColor(0x9C, 0xA3, 0xAF)));
  icone->setAlignment(Qt::AlignCenter);
  auto* ops = Texto(QStringLiteral("Ops,\nnenhuma NFC-e foi encontrada."), "vazioNfce", lyVazio);
  ops->setAlignment(Qt::AlignCenter);
  vv->addStretch(1);
  vv->addWidget(icone);
  vv->addWidget(ops);
  vv->addStretch(1);
  // Takes turns with vsCupons in the same space; the end of each listing decides which of the two
  // is shown.
  lyVazio->hide();
  lv->addWidget(lyVazio, 1);
  Conteudo()->addWidget(lista, 1);

  // Gathers requests to reload: each one restarts the 200 ms, so Enter followed at once by a click
  // on the search button gives one listing.
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { IniciarListagem(true); });
  // Typing only shows or hides the clear button; the list is read again on Enter or on the search
  // button.
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { rcApagar->setVisible(!t.isEmpty()); });
  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] {
    tmBuscar->stop();
    tmBuscar->start();
  });
  connect(btnBuscar, &QPushButton::clicked, this, [this] {
    Guardar(btnBuscar);
    tmBuscar->stop();
    tmBuscar->start();
  });
  connect(rcApagar, &QPushButton::clicked, this, [this] {
    edtBuscar->clear();
    edtBuscar->setFocus();
  });
  connect(btnFiltro, &QPushButton::clicked, this, [this] { btnFiltroTap(); });
  // The down arrow goes from the search field to the first card.
  edtBuscar->installEventFilter(this);
}

// Has to run before FrameEnter, which uses the period left here. What an earlier call left is
// cleared first, so parameters that are not an object leave no action and no period.
void TFrmNfce::SetParams(const shell::Json& params) {
  FAcao.clear();
  FPeriodoDe = FPeriodoAte = QDate();
  if (!params.is_object()) return;
  FAcao = QString::fromStdString(params.value("acao", std::string()));
  std::string numero;
  if (params.contains("nfce_numero")) {
    const auto& n = params["nfce_numero"];
    // The number may come as text or as a JSON number: 123 and "123" both end up as 123 in the
    // search field. A value of another type counts as no number.
    numero = n.is_string() ? n.get<std::string>() : n.is_number() ? n.dump() : std::string();
  }
  if (FAcao == QStringLiteral("visualizar_nfce") && !numero.empty()) edtBuscar->setText(QString::fromStdString(numero));
  // Shown from elsewhere (a cash register's entry), the NFC-e may be of any day: the caller names
  // the days to list, which the date filter then shows.
  const auto data = [&](const char* chave) {
    const auto it = params.find(chave);
    return it != params.end() && it->is_string() ? QDate::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODate)
                                                 : QDate();
  };
  const QDate de = data("data_inicial"), ate = data("data_final");
  // The period counts only as a whole: with one day absent or unreadable, or the first after the
  // last, both are ignored and the filter keeps its own dates.
  if (FAcao == QStringLiteral("visualizar_nfce") && de.isValid() && ate.isValid() && de <= ate) {
    FPeriodoDe = de;
    FPeriodoAte = ate;
  }
}

void TFrmNfce::AtualizarTela() { FrameEnter(); }

void TFrmNfce::FrameEnter() {
  if (auto* j = shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Cupons Fiscais (NFC-e)"));
  // The panel is made on the first entry and kept, so the filter survives leaving the screen and
  // coming back. The seller list is read at this point too, by the panel's constructor.
  if (!FFiltro) {
    sale::ContextoVenda* ctx = &ctx_;
    auto sessao = amb_.Sessao;
    const QDate hoje = amb_.Hoje ? amb_.Hoje() : QDate::currentDate();
    FFiltro = new TFrmFiltroNfce([ctx, sessao] { return TListagemNfce(*ctx, sessao()).Vendedores(); }, hoje, this);
    // The panel calls this after AssembleSQL, so Filtro already holds the new choice here.
    FFiltro->eventApply = [this] {
      AtualizarFiltrosAplicados();
      DestacarTotalizador(FFiltro->Filtro.Status);
      IniciarListagem(true);
    };
    AtualizarFiltrosAplicados();
    DestacarTotalizador(0);
  }
  // A period from SetParams replaces only the dates of the current filter and goes through the
  // panel, so controls, chips and listing agree. It is used once: clearing it lets a later entry
  // keep whatever the operator has chosen since.
  if (FPeriodoDe.isValid()) {
    TFiltroNfce f = FFiltro->Filtro;
    f.De = FPeriodoDe;
    f.Ate = FPeriodoAte;
    FFiltro->Mostrar(f);
    FFiltro->AssembleSQL();
    AtualizarFiltrosAplicados();
    FPeriodoDe = FPeriodoAte = QDate();
  }
  // Asked at every entry, so a change of operator is followed without building the screen again.
  rcTotalizadores->setVisible(!(amb_.PerfilOperador && amb_.PerfilOperador()));
  // Must be set before IniciarListagem, which returns at once while the screen is not active.
  FFrameAtivo = true;
  lyVazio->hide();
  IniciarListagem(true, true);
}

void TFrmNfce::FrameExit() {
  FFrameAtivo = false;
  // The flag alone is not enough: if the screen is entered again before an old listing ends,
  // FFrameAtivo is true once more, and only the version tells that the old result no longer
  // belongs here.
  ++FVersaoListagem;
  listando_ = false;
  FCardNfceSelecionada = nullptr;
  if (FUltimoCardNfce) FUltimoCardNfce->AoPintar = nullptr;
  FUltimoCardNfce = nullptr;
  tmBuscar->stop();
  FocarControle(nullptr);
  LimparLista();
}

// The layout itself is the record of what is listed: the cards come in screen order, and the
// stretch is passed over because it has no widget.
QList<TFrmCardNfce*> TFrmNfce::Cards() const {
  QList<TFrmCardNfce*> r;
  for (int i = 0; i < listaLayout_->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardNfce*>(listaLayout_->itemAt(i)->widget())) r << c;
  return r;
}

// Taking a card out of the layout makes Cards() stop counting it at once, which the page offset
// relies on. Its deletion waits for the event loop, so a handler of the card still running can
// finish.
void TFrmNfce::LimparLista() {
  for (auto* c : Cards()) {
    listaLayout_->removeWidget(c);
    c->hide();
    c->deleteLater();
  }
}

// With limpar the list is emptied and read from the start; without it the next page is appended.
// Each call makes earlier ones stale. Calls made before the filter exists or while the screen is
// inactive do nothing.
void TFrmNfce::IniciarListagem(bool limpar, bool verificarPendencias) {
  if (!FFrameAtivo || !FFiltro) return;
  // A reload waiting on the timer starts again from the first page: paging now would be thrown away,
  // and must not cancel it.
  if (!limpar && tmBuscar->isActive()) return;
  const int versao = ++FVersaoListagem;
  tmBuscar->stop();
  // Disarms the last card, so painting it during this listing does not ask for another page.
  if (FUltimoCardNfce) FUltimoCardNfce->AoPintar = nullptr;
  FUltimoCardNfce = nullptr;
  if (limpar) LimparLista();
  // The cards already listed are the offset of the next page: with 30 on screen, reading resumes
  // after the first 30.
  const int pular = limpar ? 0 : Cards().size();
  if (auto* j = shell::TFrmBackGround::Instance()) j->ExibirCarregandoLista(QStringLiteral("Listando cupons fiscais..."), vsCupons);
  listando_ = true;
  // Filter and search text are copied here because the worker must not touch widgets, and the
  // operator may change them while it runs.
  const TFiltroNfce filtro = FFiltro->Filtro;
  const QString busca = edtBuscar->text();
  // A fresh list always reads the totals; appending a page reads them again only while their boxes
  // are visible.
  const bool totais = rcTotalizadores->isVisible() || limpar;
  TListagemNfce listagem(ctx_, amb_.Sessao ? amb_.Sessao() : TSessaoListagemNfce{});
  // The worker fills these three and the closing function reads them afterwards; shared ownership
  // keeps them alive for both, even if the screen is gone by then.
  auto pagina = std::make_shared<std::vector<TDadosNfce>>();
  auto somas = std::make_shared<TTotalizadoresNfce>();
  auto ok = std::make_shared<bool>(false);
  sale::ContextoVenda* ctx = &ctx_;
  // Tells the closing function whether the screen still exists. The worker uses only ctx, so the
  // context has to outlive a running listing.
  QPointer<TFrmNfce> self(this);
  std::function<void()> pendencias = verificarPendencias ? amb_.VerificarPendenciasEnvio : nullptr;
  shell::Anonymous(
      [listagem, filtro, busca, pular, totais, pagina, somas, ok, ctx, pendencias]() mutable {
        // Has a try of its own so that a failure while checking pending items is logged and the
        // listing still goes ahead.
        try {
          if (pendencias) pendencias();
        } catch (const std::exception& e) {
          ctx->Registrar(e, "VerificarPendenciasEnvio", kUnidadeFrmNfce);
        }
        // ok turns true only after the page is in place, so a read that throws shows neither
        // totals nor cards from a half-finished result.
        try {
          TAberturaNfce a = listagem.AbrirNfce(filtro, pular, kPaginaNfce, busca, totais);
          if (totais) *somas = a.Totais;
          *pagina = std::move(a.Pagina);
          *ok = true;
        } catch (const std::exception& e) {
          ctx->Registrar(e, "ListarNfce", kUnidadeFrmNfce);
        }
        // A short pause before the cards are built on the main thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      },
      [self, versao, pagina, somas, ok, totais] {
        // Drops the result when the screen is gone, was left or has started a newer listing. In
        // the last case the loading notice belongs to the newer run, so it must not be closed
        // here.
        if (!self || !self->FFrameAtivo || versao != self->FVersaoListagem) return;
        if (auto* j = shell::TFrmBackGround::Instance()) j->FecharCarregandoLista();
        self->listando_ = false;
        if (*ok) {
          if (totais) self->MostrarTotalizadores(*somas);
          self->AdicionarCards(*pagina);
        }
        // Looks at the whole list and not at the page just read: an empty further page leaves the
        // cards already shown in place.
        const bool vazio = self->Cards().isEmpty();
        self->lyVazio->setVisible(vazio);
        self->vsCupons->setVisible(!vazio);
        self->btnFiltro->setText(self->FFiltro && self->FFiltro->Filtro.Filtrando() ? QStringLiteral("Filtrando")
                                                                                    : QStringLiteral("Filtros"));
      });
}

// Appends a page below the existing cards. Updates are off during the loop so the list is painted
// once and not card by card.
void TFrmNfce::AdicionarCards(const std::vector<TDadosNfce>& pagina) {
  QWidget* conteudo = vsCupons->widget();
  conteudo->setUpdatesEnabled(false);
  TFrmCardNfce* ultimo = nullptr;
  // Tab goes from the search button through the cards in their order.
  QWidget* anterior = btnBuscar;
  // When a page is appended, the Tab chain goes on from the last card already listed instead of
  // starting again at the search button.
  if (const auto cards = Cards(); !cards.isEmpty()) anterior = cards.last();
  for (const auto& d : pagina) {
    auto* card = new TFrmCardNfce(d, conteudo);
    // The callback lives inside the card it captures, so the raw pointer cannot outlast it.
    card->AoClicar = [this, card] { VendaTap(card); };
    // Goes in just before the final stretch: with three cards the layout counts 4 items and the
    // new card takes index 3.
    listaLayout_->insertWidget(listaLayout_->count() - 1, card);
    QWidget::setTabOrder(anterior, card);
    anterior = card;
    ultimo = card;
  }
  // An empty page arms nothing, and that is what ends the paging. A page with even one card arms
  // its last one, so the end of the data is found by one more read that comes back empty.
  if (ultimo) {
    FUltimoCardNfce = ultimo;
    ultimo->AoPintar = [this] {
      FUltimoCardNfce = nullptr;
      IniciarListagem(false);
    };
  }
  conteudo->setUpdatesEnabled(true);
  // Room for the scroll bar after the header's last columns (Status, Tipo), so they stay over the cards' ones.
  const bool rolagem = Cards().size() * 50 > vsCupons->viewport()->height();
  // The wider margin is the 4 pixels plus the 19 of the scroll bar's style. In a viewport 480
  // high, nine cards take 450 and keep 4, while ten take 500 and give 23.
  cabecalho_->setContentsMargins(12, 0, rolagem ? kMargemStatusRolagem : kMargemStatus, 0);
}

// t is indexed by status code, with the Total at 0. A negative count is shown as 0, and each
// amount is fitted again because its text may have grown.
void TFrmNfce::MostrarTotalizadores(const TTotalizadoresNfce& t) {
  for (int s = 0; s <= 6; ++s) {
    const QString nome = s == 0 ? QStringLiteral("Total") : NomesStatusNfce()[s];
    txtTituloTotalizador[s]->setText(nome + QStringLiteral(" (") + QString::number(std::max(0, t[s].Quantidade)) +
                                     QLatin1Char(')'));
    txtValorTotalizador[s]->setText(Moeda(t[s].Valor));
    AjustarValorTotalizador(s);
  }
}

// Seven boxes share a 1024-wide window: an amount that does not fit its box is drawn smaller, never cut.
void TFrmNfce::AjustarValorTotalizador(int s) {
  // Width left for the text is the box less both margins and 2 pixels of slack: 96 - 10 - 10 - 2 =
  // 74 in the narrowest box, 118 in the widest.
  const QMargins m = txtValorTotalizador[s]->contentsMargins();
  kv::shell::AjustarTamanhoAoTexto(txtValorTotalizador[s], 15, 9, rcTotalizador[s]->width() - m.left() - m.right() - 2);
}

// The date chip stays visible because a period is in force at all times; the others show only when
// their choice narrows the list.
void TFrmNfce::AtualizarFiltrosAplicados() {
  if (!FFiltro) return;
  const TFiltroNfce& f = FFiltro->Filtro;
  rrFiltroData->setText(QStringLiteral("Data de emissão: ") + f.De.toString(QStringLiteral("dd/MM/yyyy")) +
                        QStringLiteral(" - ") + f.Ate.toString(QStringLiteral("dd/MM/yyyy")));
  rrFiltroStatus->setText(QStringLiteral("Status: ") + NomesStatusNfce().value(f.Status));
  rrFiltroStatus->setVisible(f.Status != 0);
  QString vendedor = f.VendedorNome;
  // A name of 15 characters is shown whole; one of 16 becomes its first 15 and three dots, which
  // keeps the chip from squeezing the search field.
  if (vendedor.size() >= 16) vendedor = vendedor.left(15) + QStringLiteral("...");
  rrFiltroVendedor->setText(QStringLiteral("Vendedor: ") + vendedor);
  rrFiltroVendedor->setVisible(!f.VendedorIdpk.isEmpty());
  rrFiltroSincronizacao->setText(QStringLiteral("Sincronização: ") + TFiltroNfce::NomesSincronizacao().value(f.Sincronizacao));
  rrFiltroSincronizacao->setVisible(f.Sincronizacao != 0);
}

// Marks one box and unmarks the rest; a code outside 0 to 6 marks the Total.
void TFrmNfce::DestacarTotalizador(int status) {
  if (status < 0 || status > 6) status = 0;
  for (int s = 0; s <= 6; ++s) {
    rcTotalizador[s]->setProperty("destaque", s == status);
    // Qt does not apply a property selector again when the property changes, so the box has to be
    // unpolished and polished for the new background to show.
    rcTotalizador[s]->style()->unpolish(rcTotalizador[s]);
    rcTotalizador[s]->style()->polish(rcTotalizador[s]);
  }
}

// Goes through the panel's combo box so that the panel shows the same status when opened next.
// Status 0, from the Total box, lifts the status filter. This path does not write the filter file.
void TFrmNfce::FiltrarPorStatus(int status) {
  if (!FFiltro) return;
  FFiltro->cbbStatus->setCurrentIndex(status);
  FFiltro->AssembleSQL();
  DestacarTotalizador(status);
  AtualizarFiltrosAplicados();
  IniciarListagem(true);
}

void TFrmNfce::btnFiltroTap() {
  if (!FFiltro) return;
  FFiltro->Open();
}

// Moves the selection to the tapped card and opens its options. A null card, or one without an
// NFC-e id, only clears the earlier selection.
void TFrmNfce::VendaTap(TFrmCardNfce* card) {
  if (FCardNfceSelecionada) FCardNfceSelecionada->Selecionar(false);
  FCardNfceSelecionada = card;
  if (!card || card->Dados.NfceIdpk.isEmpty()) return;
  if (card->Dados.VendaIdpk.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Nenhuma venda vinculada a NFC-e!\r\nNão é possível visualizar."), "aviso", 4);
    return;
  }
  card->Selecionar(true);
  // A second tap on the card within 100 ms does nothing.
  if (!shell::ComponentClick(card)) return;
  auto& g = GanchosListaNfce();
  // With no hook set there is nothing to open, so the operator gets a notice and the card is
  // released again.
  if (!g.AbrirOpcoesNfce) {
    ctx_.Aviso(QStringLiteral("As opções da NFC-e (emitir, consultar e cancelar) ainda não estão disponíveis nesta versão."),
               "aviso", 4);
    card->Selecionar(false);
    return;
  }
  // The options may close after the list was reloaded or the screen destroyed, so the callback
  // checks both pointers before using them.
  QPointer<TFrmNfce> self(this);
  QPointer<TFrmCardNfce> c(card);
  // A card opened by keys gets the keyboard back when its options close.
  const bool porTeclado = card->hasFocus();
  try {
    g.AbrirOpcoesNfce(card->Dados, [self, c, porTeclado](bool atualizar) {
      if (c) c->Selecionar(false);
      if (c && porTeclado && c->isVisible()) c->setFocus(Qt::OtherFocusReason);
      // Goes through the timer and not straight to IniciarListagem, so it merges with a search
      // already waiting.
      if (self && atualizar) {
        self->tmBuscar->stop();
        self->tmBuscar->start();
      }
    });
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível abrir as opções!"), "erro", 4);
    ctx_.Registrar(e, "VendaTap", kUnidadeFrmNfce);
  }
}

// Serves the search field and the seven total boxes. The Down key is taken only when there is a
// card to go to; otherwise the field handles it as usual.
bool TFrmNfce::eventFilter(QObject* o, QEvent* e) {
  if (o == edtBuscar && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down) {
    const QList<TFrmCardNfce*> cards = Cards();
    if (!cards.isEmpty()) {
      cards.first()->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  // The resize is only observed: it falls through to the base so the box still handles it.
  if (e->type() == QEvent::Resize)
    for (int s = 0; s <= 6; ++s)
      if (o == rcTotalizador[s]) AjustarValorTotalizador(s);
  // A release on an enabled box filters by that box's status and ends there, without reaching the
  // box itself.
  if (e->type() == QEvent::MouseButtonRelease)
    for (int s = 0; s <= 6; ++s)
      if (o == rcTotalizador[s] && rcTotalizador[s]->isEnabled()) {
        Guardar(rcTotalizador[s]);
        FiltrarPorStatus(s);
        return true;
      }
  return TFrmPai::eventFilter(o, e);
}

}  // namespace kv::nfce
