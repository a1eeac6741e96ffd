#include "backoffice/screens/frm_finalizadas.h"

#include <algorithm>
#include "backoffice/screens/disposicao_finalizada.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <stdexcept>

#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "printing/documentos_impressao.h"
#include "printing/layouts_cobranca.h"
#include "printing/layouts_pagamento.h"
#include "shell/screens/util_telas.h"
#include "printing/screens/frm_pdf.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {


// From this width the summary and the preview sit side by side.
// The wait before the papers are built, with the message on screen.
constexpr unsigned long kEsperaMontagemReciboMs = 50;

QLabel* Titulo(const QString& texto, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 700; color: #389E0D;"));
  return l;
}

// F1 prints, Esc and the hardware back key go back to the list; the key is taken. Enter goes back too:
// the back button's caption names the confirm key "(Enter)", and a key the button names must act.
// An Enter released here whose press this screen did not see is taken and does nothing.
void TeclasFinalizada(int& key, bool enterVisto, const std::function<void()>& imprimir,
                      const std::function<void()>& finalizar) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (key == Qt::Key_F1) {
    key = 0;
    imprimir();
  } else if (key == Qt::Key_Escape || key == Qt::Key_Back || enter) {
    key = 0;
    if (!enter || enterVisto) finalizar();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finished receipt
// ---------------------------------------------------------------------------------------------

TFrmContaReceberFinalizada::TFrmContaReceberFinalizada(sale::ContextoVenda& ctx, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmContaReceberFinalizada"));
  // The summary and the preview are placed by FrameResize inside lyFundo, which scrolls when stacked.
  rolagem = new QScrollArea(this);
  rolagem->setObjectName(QStringLiteral("vsFundo"));
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rolagem->setFocusPolicy(Qt::NoFocus);
  lyFundo = new QWidget;
  lyFundo->setObjectName(QStringLiteral("lyFundo"));
  lyFundo->setStyleSheet(QStringLiteral("#lyFundo{background:transparent;}"));
  rolagem->setWidget(lyFundo);
  lyFundo->installEventFilter(this);
  rolagem->viewport()->installEventFilter(this);
  rolagem->viewport()->setAutoFillBackground(false);
  Conteudo()->addWidget(rolagem, 1);

  lyDados = new QWidget(lyFundo);
  lyDados->setObjectName(QStringLiteral("lyDados"));
  auto* esquerda = new QVBoxLayout(lyDados);
  esquerda->setContentsMargins(24, 24, 24, 24);
  esquerda->addStretch();
  esquerda->addWidget(Titulo(QStringLiteral("Recebimento realizado!"), lyDados));
  txtValor = new QLabel(lyDados);
  txtValor->setAlignment(Qt::AlignCenter);
  txtValor->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  esquerda->addWidget(txtValor);
  esquerda->addStretch();
  btnImprimir = cash::Botao(QStringLiteral("Imprimir"), "btnPrimario", lyDados);
  btnFinalizar = cash::Botao(QStringLiteral("Voltar para lista de contas a receber"), "btnSecundario", lyDados);
  esquerda->addWidget(btnImprimir);
  esquerda->addWidget(btnFinalizar);

  rcImpressao = new QFrame(lyFundo);
  rcImpressao->setObjectName(QStringLiteral("rcImpressao"));
  rcImpressao->setStyleSheet(QStringLiteral("#rcImpressao{background:#F8FAFC;border:1px solid #E5E7EB;border-radius:10px;}"));
  auto* direita = new QVBoxLayout(rcImpressao);
  direita->setContentsMargins(5, 6, 5, 6);
  direita->setSpacing(6);
  auto* menu = new QHBoxLayout();
  btnRecibo = cash::Botao(QStringLiteral("RECIBO"), "btnSecundario", rcImpressao);
  btnDocumentos = cash::Botao(QStringLiteral("DOCUMENTO(s)"), "btnSecundario", rcImpressao);
  for (QPushButton* b : {btnRecibo, btnDocumentos}) {
    // Two captions side by side in the 282 px box.
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 4px; }"));
    b->setMinimumWidth(0);
    menu->addWidget(b, 1);
  }
  direita->addLayout(menu);
  auto* nav = new QHBoxLayout();
  btnAnterior = cash::Botao(QStringLiteral("<"), "btnSecundario", rcImpressao);
  btnProximo = cash::Botao(QStringLiteral(">"), "btnSecundario", rcImpressao);
  for (QPushButton* b : {btnAnterior, btnProximo}) b->setMinimumWidth(0);
  txtDocumento = new QLabel(rcImpressao);
  txtDocumento->setAlignment(Qt::AlignCenter);
  txtDocumento->setWordWrap(true);
  txtDocumento->setStyleSheet(QStringLiteral("font-weight: 600;"));
  nav->addWidget(btnAnterior);
  nav->addWidget(txtDocumento, 1);
  nav->addWidget(btnProximo);
  direita->addLayout(nav);
  vsPreview = new QScrollArea(rcImpressao);
  vsPreview->setObjectName(QStringLiteral("vsPreview"));
  vsPreview->setWidgetResizable(false);
  vsPreview->setAlignment(Qt::AlignHCenter);
  vsPreview->setFrameShape(QFrame::NoFrame);
  vsPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vsPreview->viewport()->setAutoFillBackground(false);
  direita->addWidget(vsPreview, 1);
  connect(btnRecibo, &QPushButton::clicked, this, [this] { btnRecebimentoClick(); });
  connect(btnDocumentos, &QPushButton::clicked, this, [this] { btnDocumentosClick(); });
  connect(btnAnterior, &QPushButton::clicked, this, [this] { imgFatAntClick(); });
  connect(btnProximo, &QPushButton::clicked, this, [this] { imgFatProxClick(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirTap(); });
  connect(btnFinalizar, &QPushButton::clicked, this, [this] { btnFinalizarTap(); });
  ExibirAguardando = [](const QString& texto) { sale::ExibirAguardandoTela(texto); };
  FecharAguardando = [] { sale::FecharAguardandoTela(); };
  FrameResize();
}

void TFrmContaReceberFinalizada::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  FrameResize();
}

void TFrmContaReceberFinalizada::FrameResize() {
  lyFundo->setFixedHeight(AlturaFundoFinalizada(width(), rolagem->viewport()->height()));
  PosicionarFundo();
}

void TFrmContaReceberFinalizada::PosicionarFundo() {
  PosicionarFinalizada(lyDados, rcImpressao, width(), lyFundo->width(), lyFundo->height());
}

bool TFrmContaReceberFinalizada::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && isVisible()) {
    auto* k = static_cast<QKeyEvent*>(e);
    auto* w = qobject_cast<QWidget*>(o);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !k->isAutoRepeat() && w && w->window() == window())
      FEnterPressionado = true;
  }
  if (o == rolagem->viewport() && e->type() == QEvent::Resize) FrameResize();
  if (o == lyFundo && e->type() == QEvent::Resize) PosicionarFundo();
  return TFrmPai::eventFilter(o, e);
}

void TFrmContaReceberFinalizada::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  for (auto it = params.begin(); it != params.end(); ++it) FDados[it.key()] = it.value();
}

void TFrmContaReceberFinalizada::FrameEnter() {
  // The amount field receives on Enter's press and opens this screen at once: that same Enter's release
  // sent the receipt straight back to the list, never seen nor printed. Enter acts here only when this
  // screen saw its press.
  FEnterPressionado = false;
  qApp->installEventFilter(this);
  if (FPrimeiraEntrada) {
    // The company's shortcut texts, once a run.
    FPrimeiraEntrada = false;
    const auto& empresa = core::Empresa();
    btnImprimir->setText(sale::ComAtalho(btnImprimir->text(), empresa.AtalhosVenda().AtalhoImprimir));
    btnFinalizar->setText(sale::ComAtalho(btnFinalizar->text(), empresa.AtalhosGerais().AtalhoConfirmar));
  }
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  const double valor = FDados.contains("valor_recebido") && FDados["valor_recebido"].is_number()
                           ? FDados["valor_recebido"].get<double>()
                           : 0;
  txtValor->setText(QStringLiteral("Valor recebido: ") + Moeda(valor));
  ++FVersaoMontagem;
  FDocumentos.clear();
  FDocIndex = -1;
  LimparDocumentos();
  if (FDados.empty()) {
    ExibirDocumentos(0);
    return;
  }
  MontarDocumento();
}

namespace {

// What the worker built, handed to the main thread with the failures to report there.
struct TMontagemRecibo {
  printing::TListaDocumentos documentos;
  std::vector<std::pair<std::string, std::string>> falhas;  // tag, message
  std::string erroRecibo;                                   // the receipt's own failure, for the toast
};

}  // namespace

void TFrmContaReceberFinalizada::MontarDocumento() {
  // The documents are built on a worker under "Carregando documentos para impressão..."; the screen
  // takes them, and shows the first, on the main thread. What the worker needs of the screen and the
  // settings is read here first.
  if (ExibirAguardando) ExibirAguardando(QStringLiteral("Carregando documentos para impressão..."));
  FMontando = true;
  const int versao = FVersaoMontagem;
  const auto dados = FDados;
  const auto contexto = ContextoAtual ? ContextoAtual() : printing::ContextoImpressaoAtual();
  const auto copias = printing::CopiasComprovantes(
      [this](const std::string& k) { return ctx_.GetValueByProperty(QString::fromStdString(k)).toStdString(); });
  auto montagem = std::make_shared<TMontagemRecibo>();
  QPointer<TFrmContaReceberFinalizada> eu(this);
  const std::function<void()> fechar = FecharAguardando;
  core::TMyThread::Anonymous(
      [montagem, dados, contexto, copias] {
        QThread::msleep(kEsperaMontagemReciboMs);  // lets the wait overlay paint first
        auto& docs = montagem->documentos;
        try {
          auto recibo = std::make_shared<printing::TFrmImpressaoRecebimentoConta>(contexto);
          recibo->GerarPdf(dados);
          docs.push_back(printing::NovoDocumento(recibo, "Recibo", printing::TTipoImpressao::dtRecebimento));
        } catch (const std::exception& e) {
          montagem->erroRecibo = core::MensagemOperador(e);
          montagem->falhas.emplace_back("MontarDocumentos", e.what());
          return;
        }
        auto texto = [&dados](const char* chave) {
          return dados.contains(chave) && dados[chave].is_string() ? dados[chave].get<std::string>() : std::string();
        };
        const std::string cobranca = texto("cobranca_idpk"), tipo = texto("cobranca_tipo");
        if (cobranca.empty() || (tipo != "pix" && tipo != "cartao")) return;
        const bool pix = tipo == "pix";
        // The copies the settings ask for: the establishment's only, else the customer's only, else both.
        for (int via : copias.ViasCartaoPix) {
          const std::string titulo = std::string(pix ? "Comprovante PIX " : "Comprovante Cartão ") +
                                     std::to_string(via) + (via == 1 ? " - Via cliente" : " - Via estabelecimento");
          try {
            std::shared_ptr<printing::TLayoutImpressao> layout;
            bool ok = false;
            if (pix) {
              auto f = std::make_shared<printing::TFrmImpressaoComprovantePix>(contexto);
              ok = f->GerarPdf(cobranca, via);
              layout = f;
            } else {
              auto f = std::make_shared<printing::TFrmImpressaoComprovanteCartao>(contexto);
              ok = f->GerarPdf("", "", cobranca, texto("forma_pagamento"), via);
              layout = f;
            }
            if (!ok) break;
            docs.push_back(printing::NovoDocumento(layout, titulo, printing::TTipoImpressao::dtDocumentos,
                                                   pix ? printing::TTipoDocumentos::tcPix
                                                       : printing::TTipoDocumentos::tcCartao,
                                                   via));
          } catch (const std::exception& e) {
            montagem->falhas.emplace_back(pix ? "MontarDocumentos/ComprovantePix" : "MontarDocumentos/ComprovanteCartao",
                                          e.what());
            break;
          }
        }
      },
      [eu, versao, montagem, fechar] {
        if (fechar) fechar();
        if (!eu || eu->FVersaoMontagem != versao) return;
        eu->FMontando = false;
        if (!montagem->erroRecibo.empty())
          eu->ctx_.Aviso(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(montagem->erroRecibo),
                         "erro", 5);
        for (const auto& [tag, msg] : montagem->falhas)
          eu->ctx_.Registrar(std::runtime_error(msg), tag.c_str(), "frame.conta.receber.finalizada");
        eu->FDocumentos = std::move(montagem->documentos);
        eu->ExibirDocumentos(0, true);
      });
}

void TFrmContaReceberFinalizada::ExibirDocumentos(int indice, bool percorrer) {
  // The document already shown stays as it is.
  if (!percorrer && indice >= 0 && indice == FDocIndex) return;
  if (indice < 0 || indice >= static_cast<int>(FDocumentos.size())) {
    if (FDocumentos.empty()) txtDocumento->setText(QStringLiteral("Nenhum documento para exibir"));
    AtualizarNavegacao();
    return;
  }
  // A document without a frame is logged and passed over; a failure of the walk or of the showing is
  // logged under "ExibirDocumentos/1".
  const int fim = percorrer ? static_cast<int>(FDocumentos.size()) : indice + 1;
  try {
    for (; indice < fim; ++indice) {
      const auto& d = FDocumentos[static_cast<size_t>(indice)];
      if (d && d->Frame) break;
      const QString texto = d ? QString::fromStdString(d->Text) : QStringLiteral("doc=nil");
      ctx_.Registrar(
          std::runtime_error(QStringLiteral("Documento inválido ou frame não instanciado (%1)").arg(texto).toStdString()),
          "ExibirDocumentos/Frame", "frame.conta.receber.finalizada");
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExibirDocumentos/1", "frame.conta.receber.finalizada");
    indice = fim;
  }
  if (indice >= fim) {
    if (FDocIndex < 0) txtDocumento->setText(QStringLiteral("Nenhum documento para exibir"));
    AtualizarNavegacao();
    return;
  }
  const auto& doc = FDocumentos[static_cast<size_t>(indice)];
  try {
    DesvincularDocumentos();
    // The page at most as wide as the 282 px box holds it (less its margins and the scroll bar): drawn
    // at a fixed 1.2 it was cut at its right edge, the receipt's right-hand texts and last column lost.
    const int lugar = 282 - 10 - vsPreview->verticalScrollBar()->sizeHint().width() - 2;
    const double largura = std::max(1.0, static_cast<double>(doc->Frame->Pagina.Largura));
    vsPreview->setWidget(new printing::TPaginaWidget(vsPreview, doc->Frame, std::min(1.2, lugar / largura)));
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível exibir a impressão\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    // The step's own tag for its errors ("/1"), not the failure table's bare "ExibirDocumentos": one tag for one failure.
    ctx_.Registrar(e, "ExibirDocumentos/1", "frame.conta.receber.finalizada");
    return;
  }
  txtDocumento->setText(QString::fromStdString(doc->Text));
  FDocIndex = indice;
  AtualizarNavegacao();
}

// The page shown leaves the preview; the document keeps its frame (the page only draws it).
void TFrmContaReceberFinalizada::DesvincularDocumentos() { delete vsPreview->takeWidget(); }

// Nothing is left in the preview (the pages are the preview's own; the documents go with their list).
void TFrmContaReceberFinalizada::LimparDocumentos() { DesvincularDocumentos(); }

void TFrmContaReceberFinalizada::AtualizarNavegacao() {
  const int n = static_cast<int>(FDocumentos.size());
  bool recibo = false, comprovante = false;
  for (const auto& d : FDocumentos)
    (d->TipoImpressao == printing::TTipoImpressao::dtRecebimento ? recibo : comprovante) = true;
  btnAnterior->setVisible(n > 1);
  btnProximo->setVisible(n > 1);
  btnAnterior->setEnabled(FDocIndex > 0);
  btnProximo->setEnabled(FDocIndex + 1 < n);
  const bool menu = recibo && comprovante;
  btnRecibo->setVisible(menu);
  btnDocumentos->setVisible(menu);
  const bool naRecibo = FDocIndex >= 0 && FDocIndex < n &&
                        FDocumentos[static_cast<size_t>(FDocIndex)]->TipoImpressao == printing::TTipoImpressao::dtRecebimento;
  btnRecibo->setEnabled(!naRecibo);
  btnDocumentos->setEnabled(naRecibo);
}

void TFrmContaReceberFinalizada::FrameExit() {
  qApp->removeEventFilter(this);
  ++FVersaoMontagem;  // a build still waiting is dropped
  FMontando = false;
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  FDados = kv::shell::Json::object();
  FDocumentos.clear();
  FDocIndex = -1;
  LimparDocumentos();
}

void TFrmContaReceberFinalizada::FrameKeyUp(int& key, int) {
  const bool enterVisto = FEnterPressionado;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) FEnterPressionado = false;
  TeclasFinalizada(key, enterVisto, [this] { btnImprimirTap(); }, [this] { btnFinalizarTap(); });
}

void TFrmContaReceberFinalizada::btnImprimirTap() {
  // The button and F1 alike: one tap per 100 ms; a print under way refuses the next one too.
  if (!kv::shell::ComponentClick(btnImprimir, 100)) return;
  if (FDocumentos.empty() || printing::ImpressaoEmAndamento() || FImprimindo) return;
  // Under "Imprimindo..." from the tap, the papers go 300 ms later.
  FImprimindo = true;
  sale::ExibirAguardandoTela(QStringLiteral("Imprimindo..."));
  QPointer<TFrmContaReceberFinalizada> self(this);
  QTimer::singleShot(300, this, [self] {
    if (!self) return sale::FecharAguardandoTela();
    self->Imprimir();
  });
}

void TFrmContaReceberFinalizada::Imprimir() {
  QPointer<TFrmContaReceberFinalizada> self(this);
  {
    // A failure of the loop (no printer included) ends it and goes to the log only; a print that went
    // through shows no toast either.
    printing::TOpcoesImpressao opcoes;
    opcoes.toasts = false;
    opcoes.tagFalha = "Imprimir";
    opcoes.unidadeFalha = "frame.conta.receber.finalizada";
    opcoes.falhasSoNoLog = true;
    // Each document goes into the preview as it is printed, so the preview ends on the last one printed.
    // Its title and the arrows follow it: left on the earlier document they would name a paper that is
    // not the one shown.
    opcoes.aoImprimir = [self](const std::shared_ptr<printing::TDocumento>& d) {
      if (!self) return;
      const auto& docs = self->FDocumentos;
      const auto it = std::find(docs.begin(), docs.end(), d);
      if (it != docs.end()) self->ExibirDocumentos(static_cast<int>(it - docs.begin()), false);
    };
    printing::ImprimirDocumentos(
        self->FDocumentos,
        [self](const printing::TResultadoImpressao&) {
          sale::FecharAguardandoTela();
          if (self) self->FImprimindo = false;
        },
        opcoes);
  }
}

void TFrmContaReceberFinalizada::btnFinalizarTap() {
  sale::VoltarRota("ROUTE/CONTASRECEBER", kv::shell::Json{{"contas_recebidas", true}});
}

}  // namespace kv::backoffice
