/*
 * Previews, prints and saves the documents of one sale, NFC-e, return or store credit. SetParams
 * keeps the ids, FrameEnter checks them and puts off MontarDocumento, which fills Documentos_;
 * ExibirDocumentos then shows one entry through a TPaginaWidget and records it in DocIndex_.
 * Printing runs from btnImprimirClick through showSelection to imprimirWindows, by way of the
 * selection overlay unless there is exactly one document. imprimindo_ and the footer's enabled
 * state hold back a second run, and FrameExit empties the list for the next visit.
 */
#include "printing/screens/frm_pdf.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "core/tag_manipulador.h"
#include "printing/layout_util.h"
#include "printing/screens/selecao_documentos.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/programa.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/util_telas.h"

namespace kv::printing {

namespace {

constexpr double kEscalaPreview = 1.0;
// A page of 270 units at scale 1 plus 5 on each side.
constexpr int kLarguraPreview = 280;

QIcon IconeImpressao(const QString& nome, const QColor& cor = kv::shell::kCorTexto) {
  return kv::shell::Icone(QStringLiteral("impressao-") + nome, cor);
}

QPushButton* Botao(QWidget* pai, const QString& texto, const char* nome, const QIcon& icone = {}) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setMinimumHeight(44);
  if (!icone.isNull()) b->setIcon(icone);
  return b;
}

}  // namespace

// Shares ownership of the layout, so a widget waiting for its deletion stays paintable after the
// document list is cleared. The size is taken once, here: the page must have its final height by
// now, and layout must not be null.
TPaginaWidget::TPaginaWidget(QWidget* parent, std::shared_ptr<TLayoutImpressao> layout, double escala)
    : QWidget(parent), layout_(std::move(layout)), escala_(escala) {
  setFixedSize(sizeHint());
}

QSize TPaginaWidget::sizeHint() const {
  // Parts of a pixel are dropped, so 500.7 units at scale 1 give 500; a page without height still
  // gets one unit.
  return QSize(static_cast<int>(layout_->Pagina.Largura * escala_),
               static_cast<int>(std::max(1.0, layout_->Pagina.Altura()) * escala_));
}

void TPaginaWidget::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(escala_, escala_);
  // Only the strip of the page that needs drawing (a long receipt in its scroll area shows a part of
  // it): a line of margin above and below for what straddles the edges.
  const double altura = layout_->Pagina.Altura();
  // QRect::bottom() is the last row inside, hence the + 1 below: rows 100 to 199 at scale 1 give
  // 98 to 202. Both ends are held to the page, and y1 is never less than y0.
  const double y0 = std::clamp(e->rect().top() / escala_ - 2, 0.0, altura);
  const double y1 = std::clamp((e->rect().bottom() + 1) / escala_ + 2, y0, altura);
  // Pintar puts the top of its slice at the origin, so the origin is moved to where that slice
  // belongs in the widget.
  p.translate(0, y0);
  layout_->Pagina.Pintar(p, y0, y1);
}

TFrmPDF::TFrmPDF(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("FrmPDF"));
  auto* cab = new QHBoxLayout;
  auto* titulo = new QLabel(QStringLiteral("Visualização do PDF"), this);
  titulo->setObjectName(QStringLiteral("tituloTela"));
  btnVoltar = Botao(this, QStringLiteral("Voltar"), "btnVoltar", kv::shell::Icone(QStringLiteral("voltar")));
  cab->addWidget(titulo, 1);
  cab->addWidget(btnVoltar);
  Conteudo()->addLayout(cab);

  RcAvisoNfcePendente = new QFrame(this);
  RcAvisoNfcePendente->setObjectName(QStringLiteral("notaAtencao"));
  {
    auto* v = new QVBoxLayout(RcAvisoNfcePendente);
    auto* t = new QLabel(QStringLiteral("Atenção"), RcAvisoNfcePendente);
    t->setObjectName(QStringLiteral("textoDestaque"));
    auto* m = new QLabel(QStringLiteral("NFC-e pendente! Para imprimir a NFC-e é necessário primeiro corrigir e emitir."),
                         RcAvisoNfcePendente);
    m->setWordWrap(true);
    v->addWidget(t);
    v->addWidget(m);
  }
  RcAvisoNfcePendente->hide();
  Conteudo()->addWidget(RcAvisoNfcePendente);

  // Menu row (main document / other documents) and navigation row.
  LyMenu = new QWidget(this);
  {
    auto* h = new QHBoxLayout(LyMenu);
    h->setContentsMargins(0, 0, 0, 0);
    // Named after their parts, styled through the shared "estilo" property. TxtBtnVendaNfce and
    // TxtBtnDocumentos are the buttons' own texts: a Qt button holds its caption; there is no separate
    // text object.
    BtnVendaNfce = Botao(LyMenu, QStringLiteral("VENDA/NFCE"), "BtnVendaNfce");
    BtnDocumentos = Botao(LyMenu, QStringLiteral("DOCUMENTO(S)"), "BtnDocumentos");
    for (auto* b : {BtnVendaNfce, BtnDocumentos}) b->setProperty("estilo", QStringLiteral("btnSecundario"));
    h->addStretch();
    h->addWidget(BtnVendaNfce);
    h->addWidget(BtnDocumentos);
    h->addStretch();
  }
  // Shown by ExibirDocumentos once both kinds of document exist.
  LyMenu->hide();
  Conteudo()->addWidget(LyMenu);
  LyDocList = new QWidget(this);
  auto* nav = new QHBoxLayout(LyDocList);
  nav->setContentsMargins(0, 0, 0, 0);
  auto* ant = Botao(LyDocList, QString(), "btnCinza", IconeImpressao(QStringLiteral("anterior")));
  auto* prox = Botao(LyDocList, QString(), "btnCinza", IconeImpressao(QStringLiteral("proximo")));
  ant->setObjectName(QStringLiteral("imgFatAnt"));
  prox->setObjectName(QStringLiteral("imgFatProx"));
  ant->setMinimumWidth(56);
  prox->setMinimumWidth(56);
  TxtDocumentoNome = new QLabel(LyDocList);
  TxtDocumentoNome->setObjectName(QStringLiteral("textoDestaque"));
  TxtDocumentoNome->setAlignment(Qt::AlignCenter);
  TxtDocumentoNome->setMinimumWidth(320);
  nav->addStretch();
  nav->addWidget(ant);
  nav->addWidget(TxtDocumentoNome);
  nav->addWidget(prox);
  nav->addStretch();
  Conteudo()->addWidget(LyDocList);

  // The preview: a white page rectangle 280 wide, centred, holding a vertical scroll box without scroll
  // bars (a long receipt scrolls by wheel or by dragging a finger), and in it the preview host LyFrame,
  // at the top, with 5 units on each side.
  RctPreview = new QFrame(this);
  RctPreview->setObjectName(QStringLiteral("RctPreview"));
  // The scroll area and its content are named too, so that the ground around a short page is as
  // white as the page.
  RctPreview->setStyleSheet(QStringLiteral("#RctPreview, #previewImpressao, #previewConteudo { background: #FFFFFF; }"));
  RctPreview->setFixedWidth(kLarguraPreview);
  auto* rv = new QVBoxLayout(RctPreview);
  rv->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(RctPreview);
  scroll_->setObjectName(QStringLiteral("previewImpressao"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's size; with the stretch added below it, a short page stays
  // at the top.
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kv::shell::RolagemPorToque(scroll_, [] { return 40; });
  auto* mesa = new QWidget(scroll_);
  mesa->setObjectName(QStringLiteral("previewConteudo"));
  auto* mv = new QVBoxLayout(mesa);
  mv->setContentsMargins(5, 0, 5, 0);
  mv->setSpacing(0);
  txtCarregando = new QLabel(QStringLiteral("Carregando documento..."), mesa);
  txtCarregando->setObjectName(QStringLiteral("subtituloTela"));
  txtCarregando->setAlignment(Qt::AlignCenter);
  txtCarregando->setWordWrap(true);
  mv->addWidget(txtCarregando);
  LyFrame = new QWidget(mesa);
  LyFrame->setObjectName(QStringLiteral("LyFrame"));
  // Starting width only; ExibirDocumentos sets the size of the page it shows.
  LyFrame->setFixedWidth(kLarguraPreview - 10);
  hostLayout_ = new QVBoxLayout(LyFrame);
  hostLayout_->setContentsMargins(0, 0, 0, 0);
  mv->addWidget(LyFrame, 0, Qt::AlignTop | Qt::AlignHCenter);
  mv->addStretch();
  scroll_->setWidget(mesa);
  rv->addWidget(scroll_);
  auto* linhaPreview = new QHBoxLayout;
  linhaPreview->addStretch();
  linhaPreview->addWidget(RctPreview);
  linhaPreview->addStretch();
  Conteudo()->addLayout(linhaPreview, 1);

  LyRodape = new QWidget(this);
  auto* rod = new QHBoxLayout(LyRodape);
  rod->setContentsMargins(0, 4, 0, 0);
  btnSalvar = Botao(LyRodape, QStringLiteral("Salvar em PDF"), "btnSecundario",
                    IconeImpressao(QStringLiteral("pdf"), kv::shell::kCorDestaque));
  btnImprimir = Botao(LyRodape, QStringLiteral("Imprimir"), "btnPrimario", IconeImpressao(QStringLiteral("imprimir"), Qt::white));
  btnImprimir->setMinimumWidth(180);
  rod->addStretch();
  rod->addWidget(btnSalvar);
  rod->addWidget(btnImprimir);
  Conteudo()->addWidget(LyRodape);
  // Disabled until MontarDocumento has run. btnImprimirClick asks for this state as well, because
  // F1 does not pass through the button.
  LyRodape->setEnabled(false);

  // The selection overlay over the whole screen.
  selecao_ = new TSelecaoDocumentos(this);
  selecao_->AoVoltar = [this] { BtnVoltarImpressaoClick(); };
  selecao_->AoConfirmar = [this] { BtnConfirmarImpressaoClick(); };
  selecao_->AoTocarLinha = [this](int indice) { layTemplateClick(indice); };
  // The same object under a second name: lySelecao is used to show and hide it, selecao_ for its
  // own methods.
  lySelecao = selecao_;

  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarClick(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirClick(); });
  connect(btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
  connect(BtnVendaNfce, &QPushButton::clicked, this, [this] { BtnVendaNfceClick(); });
  connect(BtnDocumentos, &QPushButton::clicked, this, [this] { BtnDocumentosClick(); });
  connect(ant, &QPushButton::clicked, this, kv::core::ComTag("imgFatAntClick", "TFrmPDF", [this] { imgFatAntClick(); }));
  connect(prox, &QPushButton::clicked, this, kv::core::ComTag("imgFatProxClick", "TFrmPDF", [this] { imgFatProxClick(); }));

  // Kept in a member so that the choice of a file can be replaced. It suggests a name from the
  // shown document's caption and today's date, and an empty result means that nothing is saved.
  EscolherArquivoPdf = [this](bool& a4) {
    QString filtro;
    const QString nome = kv::shell::NomeArquivoPdf(TxtDocumentoNome ? TxtDocumentoNome->text() : QString(), QString(),
                                                   QDate::currentDate());
    a4 = false;  // the shown document as one 80 mm page
    return kv::shell::EscolherArquivoPdf(this, nome, QStringLiteral("Arquivo PDF (*.pdf)"), &filtro);
  };
}

TFrmPDF::~TFrmPDF() = default;

void TFrmPDF::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  // The overlay is in no layout, so it must be placed again whenever the screen changes size.
  PosicionarSelecao();
}

void TFrmPDF::PosicionarSelecao() { selecao_->Posicionar(); }

void TFrmPDF::Mensagem(const QString& texto, const QString& tipo, int segundos) {
  kv::core::ExibirToast(texto.toStdString(), tipo.toStdString(), "TopCentro", segundos);
}

// False tells the caller to drop the click.
bool TFrmPDF::Guarda(QWidget* controle) { return kv::shell::ComponentClick(controle, 100); }

void TFrmPDF::SetParams(const kv::shell::Json& params) {
  try {
    if (auto* w = kv::shell::TFrmBackGround::Instance()) w->MenuVisivel(false);
    lySelecao->hide();
    LyMenu->hide();
    LyDocList->hide();
    // Without parameters the ids of the previous visit stay, and FrameEnter loads the same
    // documents again.
    if (!params.is_object() || params.empty()) return;
    // All four are cleared together, or an id from an earlier visit would add its document to the
    // new one.
    FNfceIdpk.clear();
    FVendaIdpk.clear();
    FDevolucaoIdpk.clear();
    FValeIdpk.clear();
    // An id may come as text or as a number: "42" and 42 both give 42, while a missing or null
    // entry gives an empty text.
    auto texto = [&](const char* k) -> std::string {
      auto it = params.find(k);
      if (it == params.end() || it->is_null()) return {};
      return it->is_string() ? it->get<std::string>() : it->dump();
    };
    // An unknown type leaves all ids empty, which FrameEnter reports to the operator.
    const std::string tipo = texto("impressao");
    if (tipo == "nfce") {
      FNfceIdpk = texto("idpk");
      // The sale's id goes along for the payment rows, and it is what gets printed if FrameEnter
      // drops the NFC-e.
      FVendaIdpk = texto("venda_idpk");
    } else if (tipo == "venda") {
      FVendaIdpk = texto("idpk");
    } else if (tipo == "vale") {
      FValeIdpk = texto("idpk");
    } else if (tipo == "devolucao") {
      FDevolucaoIdpk = texto("idpk");
    }
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "setParams", "TFrmPDF");
  }
}

void TFrmPDF::FrameEnter() {
  try {
    // Only on the first entry: the shortcuts are appended to the captions, and a second pass would
    // repeat them.
    if (primeiraEntrada_) {
      primeiraEntrada_ = false;
      const auto& emp = kv::core::Empresa();
      btnVoltar->setText(btnVoltar->text() +
                         QString::fromStdString(kv::core::FormatarEntreParenteses(emp.AtalhosGerais().AtalhoVoltar)));
      btnImprimir->setText(btnImprimir->text() +
                           QString::fromStdString(kv::core::FormatarEntreParenteses(emp.AtalhosVenda().AtalhoImprimir)));
    }
    if (FNfceIdpk.empty() && FVendaIdpk.empty() && FDevolucaoIdpk.empty() && FValeIdpk.empty()) {
      Mensagem(QStringLiteral("Nenhum documento informado."), QStringLiteral("aviso"), 4);
      txtCarregando->hide();
      LyRodape->setEnabled(false);
      return;
    }
    RcAvisoNfcePendente->hide();
    // The NFC-e is dropped when its record is missing or its status is 2 or 5, in the latter case
    // with the warning. If a sale id came along, that sale is shown in its place.
    if (!FNfceIdpk.empty()) {
      auto q = layout::Consulta(ContextoAtual(), "select nof_status from nfce where nof_idpk = :id");
      layout::BindId(*q, "id", FNfceIdpk);
      q->Open();
      if (q->Eof()) {
        FNfceIdpk.clear();
      } else if (const int s = static_cast<int>(layout::Num(*q, "nof_status")); s == 2 || s == 5) {
        FNfceIdpk.clear();
        RcAvisoNfcePendente->show();
      }
    }
    Documentos_.clear();
    DocIndex_ = -1;
    // Asked again, because the check above may have dropped the only id.
    if (FNfceIdpk.empty() && FVendaIdpk.empty() && FDevolucaoIdpk.empty() && FValeIdpk.empty()) {
      txtCarregando->setText(QStringLiteral("Nenhum documento para impressão."));
      LyRodape->setEnabled(false);
      return;
    }
    auto* w = kv::shell::TFrmBackGround::Instance();
    if (w) w->ExibirAguardando(QStringLiteral("Carregando documentos para impressão..."));
    // The frames are made on the main thread, after the screen is shown.
    QPointer<TFrmPDF> eu(this);
    // A delay of zero still returns to the event loop first, so the notice can be painted before
    // the building keeps this thread busy. MontarDocumento catches standard exceptions itself, so
    // the notice is closed after such a failure too.
    QTimer::singleShot(0, this, [eu, w] {
      if (eu) eu->MontarDocumento();
      if (w) w->FecharAguardando();
    });
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "FrameEnter", "TFrmPDF");
  }
}

void TFrmPDF::MontarDocumento() {
  LimparDocumentos();  // normally empty already: leaving the screen frees its pages
  // The builders get its address, and it lives only until this method returns.
  const TContextoImpressao ctx = ContextoAtual();
  // A null document is skipped, so a builder may return none. The group set here decides which
  // menu button stands for the document, whatever the builder had put there.
  auto adicionar = [this](std::shared_ptr<TDocumento> d, TTipoImpressao grupo) {
    if (!d) return;
    d->TipoImpressao = grupo;
    Documentos_.push_back(std::move(d));
  };
  try {
    std::string sqlPagamentos;
    const bool nfce = !FNfceIdpk.empty();
    // The NFC-e goes before its sale: with both ids set, only the NFC-e and the payments recorded
    // under it are used.
    if (nfce) {
      BtnVendaNfce->setText(QStringLiteral("NFC-e"));
      adicionar(DocumentoNfce(FNfceIdpk, "", &ctx), TTipoImpressao::dtVendaNfce);
      // Both queries give the payment columns the same aliases, so one loop can read either.
      sqlPagamentos =
          "select nof_idpk as idpk, nof_origem_id as origem_idpk, nfp_idpk as venda_nfce_forma_pgto_idpk, "
          "nfp_classificacao as classificacao, nfp_antecipado_cartao_idpk as antecipado_cartao_idpk, "
          "nfp_antecipado_pix_idpk as antecipado_pix_idpk from nfce_forma_pagamento nfp left outer join nfce on "
          "nof_idpk = nfp_nfce_idpk where (nof_idpk = :id) and (nfp_classificacao in (3, 4, 5, 7, 10, 15, 17, 66))";
    } else if (!FVendaIdpk.empty()) {
      BtnVendaNfce->setText(QStringLiteral("VENDA"));
      adicionar(DocumentoVenda(FVendaIdpk, 1, &ctx), TTipoImpressao::dtVendaNfce);
      // A cancelled sale yields no rows here, so its page stands without payment receipts.
      sqlPagamentos =
          "select ven_idpk as idpk, vfp_idpk as venda_nfce_forma_pgto_idpk, vfp_classificacao as classificacao, "
          "vfp_antecipado_cartao_idpk as antecipado_cartao_idpk, vfp_antecipado_pix_idpk as antecipado_pix_idpk "
          "from venda_forma_pagamento vfp left outer join venda on ven_idpk = vfp_venda_idpk where (situacao = 'A') "
          "and (ven_idpk = :id) and (upper(ven_status) <> 'CANCELADA') and (vfp_classificacao in (3, 4, 5, 7, 10, "
          "15, 17, 66))";
    }
    if (!sqlPagamentos.empty()) {
      // A failure in the receipts is logged on its own and leaves the main document in the list.
      try {
        auto q = layout::Consulta(ctx, sqlPagamentos);
        layout::BindId(*q, "id", nfce ? FNfceIdpk : FVendaIdpk);
        q->Open();
        if (!q->Eof()) BtnDocumentos->setText(QStringLiteral("COMPROVANTE(S)"));
        int n = 0;
        for (; !q->Eof(); q->Next()) {
          TLinhaPagamentoImpressao l;
          l.idpk = layout::Txt(*q, "idpk");
          l.origemIdpk = layout::Txt(*q, "origem_idpk");
          l.vendaNfceFormaPgtoIdpk = layout::Txt(*q, "venda_nfce_forma_pgto_idpk");
          l.classificacao = static_cast<int>(layout::Num(*q, "classificacao"));
          l.antecipadoCartaoIdpk = layout::Txt(*q, "antecipado_cartao_idpk");
          l.antecipadoPixIdpk = layout::Txt(*q, "antecipado_pix_idpk");
          l.nfce = nfce;
          l.vendaIdpk = FVendaIdpk;
          l.contexto = &ctx;
          // One payment can give several documents, all with the same running number, since the
          // call is made once per row. The height rule turns a page of 270 by 200 into 270 by 320.
          for (auto& d : DocumentosPagamento(l, ++n)) {
            // A payment page shorter than it is wide gets the height of its width + 50.
            if (d && d->Frame && d->Frame->Pagina.Largura > d->Frame->Pagina.Altura())
              d->Frame->Pagina.DefinirAltura(d->Frame->Pagina.Largura + 50);
            adicionar(d, TTipoImpressao::dtDocumentos);
          }
        }
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, nfce ? "MontarDocumentos/ConsultaCobrancaNfce" : "MontarDocumentos/ConsultaCobrancaVenda",
                                        "TFrmPDF");
      }
    }
    if (!FDevolucaoIdpk.empty()) {
      BtnVendaNfce->setText(QStringLiteral("DEVOLUÇÃO"));
      try {
        for (auto& d : ConstruirDocumentos("devolucao", FDevolucaoIdpk, &ctx)) adicionar(d, TTipoImpressao::dtVendaNfce);
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "MontarDocumentos/Devolucao", "TFrmPDF");
      }
      // A return may have led to a store credit. Its id is put in FValeIdpk, so this has to come
      // before the block that builds the voucher; only the first row found is used.
      try {
        auto q = layout::Consulta(ctx, "select vac_idpk from vale_credito where vac_origem_id = :id");
        layout::BindId(*q, "id", FDevolucaoIdpk);
        q->Open();
        if (!q->Eof()) FValeIdpk = layout::Txt(*q, "vac_idpk");
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "MontarDocumentos/ConsultarValeCredito", "TFrmPDF");
      }
    }
    // The voucher counts as one of the other documents even when it was opened by itself; the menu
    // row then stays hidden for lack of a main document.
    if (!FValeIdpk.empty()) {
      BtnDocumentos->setText(QStringLiteral("VALE-CRÉDITO"));
      try {
        for (auto& d : ConstruirDocumentos("vale", FValeIdpk, &ctx)) adicionar(d, TTipoImpressao::dtDocumentos);
      } catch (const std::exception& e) {
        kv::core::DM().RegistrarExcecao(e, "MontarDocumentos/ValeCredito", "TFrmPDF");
      }
    }
  } catch (const std::exception& e) {
    Mensagem(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), 5);
    kv::core::DM().RegistrarExcecao(e, "MontarDocumento", "TFrmPDF");
  }
  // Whatever was built the footer is enabled; with no document "Imprimir" opens an empty selection.
  LyRodape->setEnabled(true);
  if (Documentos_.empty()) {
    txtCarregando->setText(QStringLiteral("Nenhum documento para impressão."));
    txtCarregando->show();
    return;
  }
  txtCarregando->hide();
  ExibirDocumentos();
}

void TFrmPDF::ExibirDocumentos(int indice) {
  try {
    // Asking for the shown document again changes nothing, and its scroll position is kept.
    if (indice >= 0 && indice == DocIndex_) return;
    if (indice < 0) {
      // Without an index: the first document that has a frame (the others are logged and skipped).
      indice = 0;
      while (indice < static_cast<int>(Documentos_.size()) &&
             !(Documentos_[static_cast<size_t>(indice)] && Documentos_[static_cast<size_t>(indice)]->Frame)) {
        const auto& d = Documentos_[static_cast<size_t>(indice)];
        kv::core::DM().RegistrarExcecao(
            "Documento inválido ou frame não instanciado (" + (d ? d->Text : std::string("doc=nil")) + ")",
            "ExibirDocumentos/Frame", "TFrmPDF");
        ++indice;
      }
    }
    // No document had a frame, or the index lies past the end: DocIndex_ keeps its value, and at
    // -1 saving stays without effect.
    if (indice >= static_cast<int>(Documentos_.size())) return;
    const auto& d = Documentos_[static_cast<size_t>(indice)];
    if (!d || !d->Frame) {
      kv::core::DM().RegistrarExcecao(
          "Documento inválido ou frame não instanciado (" + (d ? d->Text : std::string("doc=nil")) + ")",
          "ExibirDocumentos/Frame", "TFrmPDF");
      return;
    }
    // Only after the checks above, so a request that fails them leaves the previous page in view.
    DesvincularDocumentos();
    paginaAtual_ = new TPaginaWidget(LyFrame, d->Frame, kEscalaPreview);
    hostLayout_->addWidget(paginaAtual_);
    // The host takes the page's exact size, from which the scroll range follows.
    LyFrame->setFixedSize(paginaAtual_->size());
    scroll_->verticalScrollBar()->setValue(0);
    TxtDocumentoNome->setText(QString::fromStdString(d->Text));
    DocIndex_ = indice;
    const bool principal = d->TipoImpressao == TTipoImpressao::dtVendaNfce;
    BtnVendaNfce->setEnabled(!principal);
    BtnDocumentos->setEnabled(principal);
    bool temPrincipal = false, temOutros = false;
    for (const auto& x : Documentos_) (x->TipoImpressao == TTipoImpressao::dtVendaNfce ? temPrincipal : temOutros) = true;
    // A sale with one receipt gets the two group buttons only; with two receipts there are three
    // documents and the arrows appear as well.
    LyDocList->setVisible(Documentos_.size() > 2);
    LyMenu->setVisible(temPrincipal && temOutros);
  } catch (const std::exception& e) {
    Mensagem(QStringLiteral("Não foi possível exibir a impressão\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), 5);
    kv::core::DM().RegistrarExcecao(e, "ExibirDocumentos", "TFrmPDF");
  }
}

void TFrmPDF::BtnDocumentosClick() {
  // Counts on the order of MontarDocumento: with one main document at index 0, index 1 is the
  // first of the others.
  if (Documentos_.size() > 1) ExibirDocumentos(1);
}

void TFrmPDF::imgFatAntClick() {
  // The arrows stop at the first and the last document and do not wrap round.
  if (DocIndex_ - 1 >= 0) ExibirDocumentos(DocIndex_ - 1);
}

void TFrmPDF::imgFatProxClick() {
  if (DocIndex_ + 1 < static_cast<int>(Documentos_.size())) ExibirDocumentos(DocIndex_ + 1);
}

void TFrmPDF::DesvincularDocumentos() {
  kv::core::ExecutarComTag("DesvincularDocumentos", "TFrmPDF", [this] {
    if (!paginaAtual_) return;
    hostLayout_->removeWidget(paginaAtual_);
    paginaAtual_->hide();
    paginaAtual_->deleteLater();  // the page view only: the document's frame stays in the list
    paginaAtual_ = nullptr;
  });
}

void TFrmPDF::LimparDocumentos() {
  kv::core::ExecutarComTag("LimparDocumentos", "TFrmPDF", [this] {
    // Catches page widgets still waiting for their deletion as well. Documentos_ and DocIndex_ are
    // not touched, despite the name: the caller resets them.
    const auto paginas = LyFrame->findChildren<TPaginaWidget*>(Qt::FindDirectChildrenOnly);
    for (auto i = paginas.size(); i-- > 0;) {
      hostLayout_->removeWidget(paginas[i]);
      paginas[i]->hide();
      paginas[i]->deleteLater();
    }
  });
}

void TFrmPDF::btnImprimirClick() {
  if (!Guarda(btnImprimir) || !LyRodape->isEnabled() || imprimindo_) return;
  showSelection();
}

void TFrmPDF::showSelection() {
  try {
    // F1 arrives here also with the selection open.
    if (lySelecao->isVisible()) return;
    // A single document needs no choice, so it is marked for printing and sent at once.
    if (Documentos_.size() == 1) {
      Documentos_[0]->UseDocumento = true;
      imprimirWindows();
      return;
    }
    // Filled and placed before it is shown, so that it does not appear with its former rows.
    PreencherSelecao();
    PosicionarSelecao();
    lySelecao->raise();
    lySelecao->show();
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "showSelection", "TFrmPDF");
  }
}

void TFrmPDF::PreencherSelecao() { selecao_->Preencher(Documentos_); }

void TFrmPDF::layTemplateClick(int indice) {
  try {
    selecao_->Alternar(indice);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "layTemplateClick", "TFrmPDF");
  }
}

void TFrmPDF::BtnConfirmarImpressaoClick() {
  if (!Guarda(selecao_->BotaoConfirmar())) return;
  try {
    // The overlay stays open so that the operator can still mark a document.
    if (!selecao_->AlgumMarcado()) {
      Mensagem(QStringLiteral("Desculpe, nenhum documento foi selecionado."), QStringLiteral("aviso"), 6);
      return;
    }
    lySelecao->hide();
    auto* w = kv::shell::TFrmBackGround::Instance();
    if (w) w->ExibirAguardando(QStringLiteral("Imprimindo..."));
    // Set before the wait, or a print request during it would start a second run.
    imprimindo_ = true;
    QPointer<TFrmPDF> eu(this);
    // The wait gives the event loop time to remove the overlay and paint the notice.
    QTimer::singleShot(EsperaConfirmarMs, this, [eu] {
      if (eu) eu->imprimirWindows();
    });
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "BtnConfirmarImpressaoClick", "TFrmPDF");
  }
}

void TFrmPDF::BtnVoltarImpressaoClick() { lySelecao->hide(); }

void TFrmPDF::imprimirWindows() {
  if (Documentos_.empty()) return;
  imprimindo_ = true;
  LyRodape->setEnabled(false);
  QPointer<TFrmPDF> eu(this);
  TOpcoesImpressao op = OpcoesImpressao;
  // A failure of the loop (no printer included) is logged under "imprimirWindows" and shown to nobody.
  op.falhasSoNoLog = true;
  // Brings each document into the preview as its turn comes, found by identity and not by name.
  // The screen may be gone by then, hence the QPointer.
  op.aoImprimir = [eu](const std::shared_ptr<TDocumento>& d) {
    if (!eu) return;
    for (size_t i = 0; i < eu->Documentos_.size(); ++i)
      if (eu->Documentos_[i] == d) eu->ExibirDocumentos(static_cast<int>(i));
  };
  ImprimirDocumentos(Documentos_, [eu](const TResultadoImpressao&) {
    // Closed before the screen is checked, so the notice goes away also when the screen no longer
    // exists.
    if (auto* w = kv::shell::TFrmBackGround::Instance()) w->FecharAguardando();
    if (!eu) return;
    eu->imprimindo_ = false;
    // FrameExit may have emptied the list in the meantime; the footer then stays disabled.
    eu->LyRodape->setEnabled(!eu->Documentos_.empty());
  }, op);
}

void TFrmPDF::btnSalvarClick() {
  // Mends: with no document shown the file would hold a blank page, saved as if it were the document.
  if (!Guarda(btnSalvar) || DocIndex_ < 0 || DocIndex_ >= static_cast<int>(Documentos_.size())) return;
  bool a4 = false;
  const QString arquivo = EscolherArquivoPdf ? EscolherArquivoPdf(a4) : QString();
  if (arquivo.isEmpty()) return;
  try {
    // Saves the one document on view, not the marked ones. DocIndex_ is only set to an entry whose
    // Frame exists, so that is not checked again.
    TImpressaoPDF::ControlToPDF(&Documentos_[static_cast<size_t>(DocIndex_)]->Frame->Pagina, arquivo.toStdString(), a4);
  } catch (const std::exception& e) {
    // Unhandled, the PDF writer's exception would leave the Qt slot and end the program.
    Mensagem(QStringLiteral("Não foi possível salvar o PDF\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), QStringLiteral("erro"), 5);
    kv::core::DM().RegistrarExcecao(e, "btnSalvarClick", "TFrmPDF");
  }
}

// Nothing is freed here; that is left to FrameExit.
void TFrmPDF::btnVoltarClick() {
  FrameState = kv::shell::TFrEventsState::fsEnabledEvents;
  if (auto* w = kv::shell::TFrmBackGround::Instance(); w && w->Route()) w->Route()->Back("", kv::shell::TRouteParams::New());
}

// key is a reference: setting it to 0 marks the key as used for the caller, and it is done before
// the action, which may leave the screen.
void TFrmPDF::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_Escape) {
    // Esc is the screen's "Voltar", the selection open or not.
    key = 0;
    btnVoltarClick();
  } else if (key == Qt::Key_F1) {
    key = 0;
    btnImprimirClick();
  } else if (key == Qt::Key_Back && !KeyboardVisible) {
    // The hardware back key closes the open selection first, else it is the screen's "Voltar".
    key = 0;
    if (lySelecao->isVisible()) BtnVoltarImpressaoClick();
    else btnVoltarClick();
  }
}

void TFrmPDF::FrameExit() {
  try {
    BtnVendaNfce->setEnabled(true);
    BtnDocumentos->setEnabled(true);
    // DesvincularDocumentos goes first because it resets paginaAtual_, which LimparDocumentos does
    // not. The list can be cleared right after, as the widgets hold their own share of the
    // layouts.
    DesvincularDocumentos();
    LimparDocumentos();
    Documentos_.clear();
    DocIndex_ = -1;
    // The text goes back to its starting state because the same screen object can be entered
    // again.
    txtCarregando->setText(QStringLiteral("Carregando documento..."));
    txtCarregando->show();
    LyRodape->setEnabled(false);
    lySelecao->hide();
    RcAvisoNfcePendente->hide();
    // Undoes the hiding done in SetParams.
    if (auto* w = kv::shell::TFrmBackGround::Instance()) w->MenuVisivel(true);
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "FrameExit", "TFrmPDF");
  }
}

void RegistrarCentralImpressao() {
  kv::shell::RegisterScreen("ROUTE/PDF", [](QWidget* host) { return new TFrmPDF(host); });
}

}  // namespace kv::printing
