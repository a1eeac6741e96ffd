#include "backoffice/screens/frm_devolucao_finalizada.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "printing/documentos_impressao.h"
#include "printing/layouts_devolucao.h"
#include "printing/screens/frm_pdf.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {
constexpr const char* kUnidadeFrmDevolucaoFinalizada = "frame.devolucao.finalizada";
}

TFrmDevolucaoFinalizada::TFrmDevolucaoFinalizada(sale::ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmDevolucaoFinalizada"));
  auto* corpo = new QHBoxLayout();
  auto* lyDados = new QVBoxLayout();
  lyDados->addStretch();
  auto* check = new QLabel(QStringLiteral("✔"), this);
  check->setAlignment(Qt::AlignCenter);
  check->setStyleSheet(QStringLiteral("font-size: 40pt; color: #389E0D;"));
  lyDados->addWidget(check);
  auto* titulo = new QLabel(QStringLiteral("Devolução efetuada!"), this);
  titulo->setObjectName(QStringLiteral("txtTitulo"));
  titulo->setAlignment(Qt::AlignCenter);
  titulo->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 700; color: #389E0D;"));
  lyDados->addWidget(titulo);
  txtValorDevolucao = new QLabel(QStringLiteral("Valor devolvido: R$ 0,00"), this);
  txtValorDevolucao->setObjectName(QStringLiteral("txtValorDevolucao"));
  txtValorDevolucao->setAlignment(Qt::AlignCenter);
  txtValorDevolucao->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  lyDados->addWidget(txtValorDevolucao);
  lyDados->addStretch();
  btnImprimir = cash::Botao(QStringLiteral("Imprimir"), "btnPrimario", this);
  btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
  btnFinalizar = cash::Botao(QStringLiteral("Voltar para lista de devoluções"), "btnSecundario", this);
  btnFinalizar->setObjectName(QStringLiteral("btnFinalizar"));
  lyDados->addWidget(btnImprimir);
  lyDados->addWidget(btnFinalizar);
  corpo->addLayout(lyDados, 1);

  auto* direita = new QVBoxLayout();
  lyMenu = new QWidget(this);
  lyMenu->setObjectName(QStringLiteral("lyMenu"));
  auto* menu = new QHBoxLayout(lyMenu);
  menu->setContentsMargins(0, 0, 0, 0);
  btnValeCredito = cash::Botao(QStringLiteral("VALE-CRÉDITO"), "btnSecundario", lyMenu);
  btnValeCredito->setObjectName(QStringLiteral("btnValeCredito"));
  btnDevolucao = cash::Botao(QStringLiteral("DEVOLUÇÃO"), "btnSecundario", lyMenu);
  btnDevolucao->setObjectName(QStringLiteral("btnDevolucao"));
  menu->addWidget(btnValeCredito);
  menu->addWidget(btnDevolucao);
  direita->addWidget(lyMenu);
  rcImpressao = new QScrollArea(this);
  rcImpressao->setObjectName(QStringLiteral("rcImpressao"));
  rcImpressao->setWidgetResizable(false);
  rcImpressao->setAlignment(Qt::AlignHCenter);
  rcImpressao->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rcImpressao->setMinimumWidth(320);
  direita->addWidget(rcImpressao, 1);
  lyDocList = new QWidget(this);
  lyDocList->setObjectName(QStringLiteral("lyDocList"));
  auto* nav = new QHBoxLayout(lyDocList);
  nav->setContentsMargins(0, 0, 0, 0);
  imgFatAnt = cash::BotaoIcone(QStringLiteral("bo-anterior"), QColor(0x37, 0x41, 0x51), QStringLiteral("Anterior"), 40, lyDocList);
  imgFatProx = cash::BotaoIcone(QStringLiteral("bo-proxima"), QColor(0x37, 0x41, 0x51), QStringLiteral("Próximo"), 40, lyDocList);
  txFaturaNome = new QLabel(lyDocList);
  txFaturaNome->setObjectName(QStringLiteral("txFaturaNome"));
  txFaturaNome->setAlignment(Qt::AlignCenter);
  txFaturaNome->setStyleSheet(QStringLiteral("font-weight: 600;"));
  nav->addWidget(imgFatAnt);
  nav->addWidget(txFaturaNome, 1);
  nav->addWidget(imgFatProx);
  direita->addWidget(lyDocList);
  corpo->addLayout(direita, 1);
  Conteudo()->addLayout(corpo, 1);

  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirTap(); });
  connect(btnFinalizar, &QPushButton::clicked, this, [this] { btnFinalizarTap(); });
  connect(btnValeCredito, &QPushButton::clicked, this, [this] { btnValeCreditoClick(); });
  connect(btnDevolucao, &QPushButton::clicked, this, [this] { btnDevolucaoClick(); });
  connect(imgFatAnt, &QPushButton::clicked, this, [this] { imgFatAntClick(); });
  connect(imgFatProx, &QPushButton::clicked, this, [this] { imgFatProxClick(); });
  Imprimir = [](printing::TListaDocumentos docs, std::function<void()> fim) {
    if (printing::ImpressaoEmAndamento()) {
      if (fim) fim();
      return;
    }
    printing::TOpcoesImpressao opcoes;
    opcoes.avisoImpressoraInativa = "Não foi possível ativar a impressora!";
    printing::ImprimirDocumentos(
        std::move(docs), [fim](const printing::TResultadoImpressao&) { if (fim) fim(); }, std::move(opcoes));
  };
  AtualizarNavegacao();
}

void TFrmDevolucaoFinalizada::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  FDevolucaoIdpk = params.contains("devolucao_idpk") && params["devolucao_idpk"].is_string()
                       ? QString::fromStdString(params["devolucao_idpk"].get<std::string>())
                       : QString();
  FValeIdpk.clear();
}

void TFrmDevolucaoFinalizada::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  if (!FAtalhosPostos) {
    FAtalhosPostos = true;
    btnImprimir->setText(btnImprimir->text() + QString::fromStdString(core::FormatarEntreParenteses(AtalhoImprimir.toStdString())));
    btnFinalizar->setText(btnFinalizar->text() +
                          QString::fromStdString(core::FormatarEntreParenteses(AtalhoConfirmar.toStdString())));
  }
  FDocumentos.clear();
  DocIndex = -1;
  delete rcImpressao->takeWidget();
  AtualizarNavegacao();
  if (FDevolucaoIdpk.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Nenhum documento informado."), "aviso", 4);
    return;
  }
  try {
    auto q = ctx_.Ler("select dev_valor_total from devolucao where (dev_idpk = :id)", {{"id", db::Value(FDevolucaoIdpk)}});
    if (q->IsEmpty()) {
      ctx_.Aviso(QStringLiteral("Devolução não encontrada!"), "aviso", 4);
      return;
    }
    txtValorDevolucao->setText(QStringLiteral("Valor devolvido: ") + QString::fromStdString(core::FormatarMoedaBR(q->FieldByName("dev_valor_total").AsFloat())));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", kUnidadeFrmDevolucaoFinalizada);
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Carregando documentos para impressão..."));
  MontarDocumento();
  sale::FecharAguardandoTela();
}

void TFrmDevolucaoFinalizada::FrameExit() {
  FDocumentos.clear();
  DocIndex = -1;
  delete rcImpressao->takeWidget();
}

void TFrmDevolucaoFinalizada::MontarDocumento() {
  try {
    auto recibo = std::make_shared<printing::TFrmImpressaoDevolucao>(ContextoAtual());
    recibo->GerarPdf(FDevolucaoIdpk.toStdString());
    FDocumentos.push_back(printing::NovoDocumento(recibo, "Devolução", printing::TTipoImpressao::dtDevolucao));
    auto q = ctx_.Ler("select first 1 vac_idpk from vale_credito where vac_origem = 1 and vac_origem_id = :id",
                      {{"id", db::Value(FDevolucaoIdpk)}});
    if (!q->IsEmpty()) FValeIdpk = sale::Texto(*q, "vac_idpk");
    if (!FValeIdpk.isEmpty()) {
      auto vale = std::make_shared<printing::TFrmImpressaoValeCredito>(ContextoAtual());
      vale->GerarPdf(FValeIdpk.toStdString());
      FDocumentos.push_back(printing::NovoDocumento(vale, "Vale-crédito", printing::TTipoImpressao::dtDocumentos,
                                                    printing::TTipoDocumentos::tcValeCredito));
    }
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "MontarDocumentos", kUnidadeFrmDevolucaoFinalizada);
  }
  if (!FDocumentos.empty()) ExibirDocumentos(0);
}

void TFrmDevolucaoFinalizada::ExibirDocumentos(int indice) {
  if (indice == DocIndex || indice < 0 || indice >= static_cast<int>(FDocumentos.size())) return;
  const auto& doc = FDocumentos[static_cast<size_t>(indice)];
  delete rcImpressao->takeWidget();
  rcImpressao->setWidget(new printing::TPaginaWidget(rcImpressao, doc->Frame, 1.0));
  txFaturaNome->setText(QString::fromStdString(doc->Text));
  DocIndex = indice;
  AtualizarNavegacao();
}

void TFrmDevolucaoFinalizada::AtualizarNavegacao() {
  const int n = static_cast<int>(FDocumentos.size());
  bool devolucao = false, documentos = false;
  for (const auto& d : FDocumentos) (d->TipoImpressao == printing::TTipoImpressao::dtDevolucao ? devolucao : documentos) = true;
  lyDocList->setVisible(n > 1);
  imgFatAnt->setEnabled(DocIndex > 0);
  imgFatProx->setEnabled(DocIndex + 1 < n);
  lyMenu->setVisible(devolucao && documentos);
  const bool naDevolucao = DocIndex >= 0 && DocIndex < n &&
                           FDocumentos[static_cast<size_t>(DocIndex)]->TipoImpressao == printing::TTipoImpressao::dtDevolucao;
  btnDevolucao->setEnabled(!naDevolucao);
  btnValeCredito->setEnabled(naDevolucao);
}

void TFrmDevolucaoFinalizada::btnValeCreditoClick() {
  if (FDocumentos.size() > 1) ExibirDocumentos(1);
}

void TFrmDevolucaoFinalizada::btnDevolucaoClick() { ExibirDocumentos(0); }

void TFrmDevolucaoFinalizada::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_F1) {
    key = 0;
    btnImprimirTap();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    key = 0;
    btnFinalizarTap();
  }
}

void TFrmDevolucaoFinalizada::btnImprimirTap() {
  // The button and F1 alike: one print per 100 ms.
  if (!kv::shell::ComponentClick(btnImprimir, 100)) return;
  if (FDocumentos.empty() || !Imprimir) {
    btnFinalizarTap();
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Imprimindo..."));
  // 300 ms with the overlay drawn before the printing starts.
  QTimer::singleShot(300, this, [this] {
    QPointer<TFrmDevolucaoFinalizada> eu(this);
    Imprimir(FDocumentos, [eu] {
      sale::FecharAguardandoTela();
      if (eu) eu->btnFinalizarTap();
    });
  });
}

void TFrmDevolucaoFinalizada::btnFinalizarTap() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  sale::VoltarRota("ROUTE/DEVOLUCAO", kv::shell::Json{{"acao", "devolucao_finalizada"}});
}

}  // namespace kv::backoffice
