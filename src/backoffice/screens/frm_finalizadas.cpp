#include "backoffice/screens/frm_finalizadas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "printing/documentos_impressao.h"
#include "printing/layouts_cobranca.h"
#include "printing/screens/frm_pdf.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {


QLabel* Titulo(const QString& texto, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: 700; color: #389E0D;"));
  return l;
}

// F1 prints, Esc goes back to the list; either key is taken.
void TeclasFinalizada(int& key, const std::function<void()>& imprimir, const std::function<void()>& finalizar) {
  if (key == Qt::Key_F1) {
    key = 0;
    imprimir();
  } else if (key == Qt::Key_Escape) {
    key = 0;
    finalizar();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finished receipt
// ---------------------------------------------------------------------------------------------

TFrmContaReceberFinalizada::TFrmContaReceberFinalizada(sale::ContextoVenda& ctx, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmContaReceberFinalizada"));
  auto* corpo = new QHBoxLayout();
  auto* esquerda = new QVBoxLayout();
  esquerda->addStretch();
  esquerda->addWidget(Titulo(QStringLiteral("Recebimento realizado!"), this));
  txtValor = new QLabel(this);
  txtValor->setAlignment(Qt::AlignCenter);
  txtValor->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
  esquerda->addWidget(txtValor);
  esquerda->addStretch();
  btnImprimir = cash::Botao(QStringLiteral("Imprimir (F1)"), "btnPrimario", this);
  btnFinalizar = cash::Botao(QStringLiteral("Voltar para lista de contas a receber (Esc)"), "btnSecundario", this);
  esquerda->addWidget(btnImprimir);
  esquerda->addWidget(btnFinalizar);
  corpo->addLayout(esquerda, 1);
  vsPreview = new QScrollArea(this);
  vsPreview->setWidgetResizable(false);
  vsPreview->setAlignment(Qt::AlignHCenter);
  vsPreview->setMinimumWidth(340);
  corpo->addWidget(vsPreview, 1);
  Conteudo()->addLayout(corpo, 1);
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirTap(); });
  connect(btnFinalizar, &QPushButton::clicked, this, [this] { btnFinalizarTap(); });
}

void TFrmContaReceberFinalizada::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  for (auto it = params.begin(); it != params.end(); ++it) FDados[it.key()] = it.value();
}

void TFrmContaReceberFinalizada::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  const double valor = FDados.contains("valor_recebido") && FDados["valor_recebido"].is_number()
                           ? FDados["valor_recebido"].get<double>()
                           : 0;
  txtValor->setText(QStringLiteral("Valor recebido: ") + Moeda(valor));
  FDocumentos.clear();
  delete vsPreview->takeWidget();
  try {
    auto recibo = std::make_shared<printing::TFrmImpressaoRecebimentoConta>(ContextoAtual());
    recibo->GerarPdf(FDados);
    FDocumentos.push_back(printing::NovoDocumento(recibo, "Recibo", printing::TTipoImpressao::dtRecebimento));
    vsPreview->setWidget(new printing::TPaginaWidget(vsPreview, recibo, 1.2));
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar o recibo!\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "MontarDocumento", "frame.conta.receber.finalizada");
  }
}

void TFrmContaReceberFinalizada::FrameExit() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  FDados = kv::shell::Json::object();
}

void TFrmContaReceberFinalizada::FrameKeyUp(int& key, int) {
  TeclasFinalizada(key, [this] { btnImprimirTap(); }, [this] { btnFinalizarTap(); });
}

void TFrmContaReceberFinalizada::btnImprimirTap() {
  if (FDocumentos.empty() || printing::ImpressaoEmAndamento()) return;
  printing::ImprimirDocumentos(FDocumentos, [](const printing::TResultadoImpressao&) {});
}

void TFrmContaReceberFinalizada::btnFinalizarTap() {
  sale::VoltarRota("ROUTE/CONTASRECEBER", kv::shell::Json{{"contas_recebidas", true}});
}

// ---------------------------------------------------------------------------------------------
// Finished return
// ---------------------------------------------------------------------------------------------

TFrmDevolucaoFinalizada::TFrmDevolucaoFinalizada(sale::ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmDevolucaoFinalizada"));
  Conteudo()->addStretch();
  Conteudo()->addWidget(Titulo(QStringLiteral("Devolução realizada!"), this));
  txtResumo = new QLabel(this);
  txtResumo->setAlignment(Qt::AlignCenter);
  txtResumo->setWordWrap(true);
  txtResumo->setStyleSheet(QStringLiteral("font-size: 13pt;"));
  Conteudo()->addWidget(txtResumo);
  Conteudo()->addStretch();
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  btnImprimir = cash::Botao(QStringLiteral("Imprimir (F1)"), "btnPrimario", this);
  btnFinalizar = cash::Botao(QStringLiteral("Voltar para devoluções (Esc)"), "btnSecundario", this);
  rodape->addWidget(btnFinalizar);
  rodape->addWidget(btnImprimir);
  rodape->addStretch();
  Conteudo()->addLayout(rodape);
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirTap(); });
  connect(btnFinalizar, &QPushButton::clicked, this, [this] { btnFinalizarTap(); });
}

void TFrmDevolucaoFinalizada::SetParams(const kv::shell::Json& params) {
  if (params.is_object() && params.contains("devolucao_idpk") && params["devolucao_idpk"].is_string())
    FDevolucaoIdpk = QString::fromStdString(params["devolucao_idpk"].get<std::string>());
}

void TFrmDevolucaoFinalizada::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  try {
    auto q = ctx_.Ler(
        "select dev_valor_total, fop_descricao, fop_classificacao, (select first 1 vac_codigo from vale_credito where "
        "vac_origem = 1 and vac_origem_id = dev_idpk) as vale from devolucao left outer join forma_pagamento on "
        "fop_idpk = dev_forma_pagamento_idpk where dev_idpk = :id",
        {{"id", db::Value(FDevolucaoIdpk)}});
    if (q->IsEmpty()) {
      txtResumo->setText(QStringLiteral("Devolução não encontrada."));
      return;
    }
    QString texto = QStringLiteral("Total devolvido: ") + Moeda(q->FieldByName("dev_valor_total").AsFloat());
    const QString forma = sale::Texto(*q, "fop_descricao");
    texto += QStringLiteral("\n") + (forma.isEmpty() ? QStringLiteral("Sem pagamento") : forma);
    const QString vale = sale::Texto(*q, "vale");
    if (!vale.isEmpty()) texto += QStringLiteral("\nVale-crédito: ") + vale;
    txtResumo->setText(texto);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", "frame.devolucao.finalizada");
  }
}

void TFrmDevolucaoFinalizada::FrameKeyUp(int& key, int) {
  TeclasFinalizada(key, [this] { btnImprimirTap(); }, [this] { btnFinalizarTap(); });
}

void TFrmDevolucaoFinalizada::btnImprimirTap() {
  sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "devolucao"}, {"idpk", FDevolucaoIdpk.toStdString()}});
}

void TFrmDevolucaoFinalizada::btnFinalizarTap() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  sale::VoltarRota("ROUTE/DEVOLUCAO", kv::shell::Json{{"acao", "devolucao_finalizada"}});
}

}  // namespace kv::backoffice
