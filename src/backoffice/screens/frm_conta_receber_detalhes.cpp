#include "backoffice/screens/frm_conta_receber_detalhes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "sale/contexto_programa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {

QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", v)); }

}  // namespace

TFrmContasReceberDetalhes::TFrmContasReceberDetalhes(sale::ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TFrmContasReceberDetalhes"));
  FCorpo = Cartao();
  auto* voltar = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", this);
  sale::CabecalhoTela(Conteudo(), this, QStringLiteral("Detalhes da conta"), {voltar});
  tcAbas = new QTabWidget(this);
  auto* geral = new QWidget(tcAbas);
  auto* vg = new QVBoxLayout(geral);
  txtGeral = new QLabel(geral);
  txtGeral->setTextFormat(Qt::RichText);
  txtGeral->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  vg->addWidget(txtGeral, 1);
  tcAbas->addTab(geral, QStringLiteral("Geral"));
  auto* origem = new QWidget(tcAbas);
  auto* vo = new QVBoxLayout(origem);
  txtOrigem = new QLabel(origem);
  vo->addWidget(txtOrigem);
  btnAbrirOrigem = cash::Botao(QStringLiteral("Abrir Origem"), "btnPrimario", origem);
  vo->addWidget(btnAbrirOrigem, 0, Qt::AlignLeft);
  vo->addStretch();
  tcAbas->addTab(origem, QStringLiteral("Origem"));
  auto* lanc = new QWidget(tcAbas);
  auto* vl = new QVBoxLayout(lanc);
  tbLancamentos = sale::ListaCartoes(lanc, {QStringLiteral("Data"), QStringLiteral("Tipo"), QStringLiteral("Descrição"),
                                            QStringLiteral("Forma de pagamento"), QStringLiteral("Valor")},
                                     2);
  vl->addWidget(tbLancamentos, 1);
  txtTotalLancamentos = new QLabel(lanc);
  txtTotalLancamentos->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
  vl->addWidget(txtTotalLancamentos, 0, Qt::AlignRight);
  tcAbas->addTab(lanc, QStringLiteral("Lançamentos"));
  Conteudo()->addWidget(tcAbas, 1);
  connect(voltar, &QPushButton::clicked, this, [this] { btnVoltarTap(); });
  connect(btnAbrirOrigem, &QPushButton::clicked, this, [this] { btnAbrirOrigemTap(); });
}

void TFrmContasReceberDetalhes::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 0xA0));
  TFrmPai::paintEvent(e);
}

void TFrmContasReceberDetalhes::AbrirDetalhesContaReceber(const QString& idpk) {
  try {
    FDetalhe = DetalharContaReceber(ctx_, idpk, ctx_.Agora().date());
  } catch (const std::exception& e) {
    ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", 5);
    ctx_.Registrar(e, "AbrirDetalhesContaReceber", "frame.contas.receber.detalhes");
    return;
  }
  const auto& d = FDetalhe.Dados;
  const QString status = d.Tag == QStringLiteral("CANCELADA") ? QStringLiteral("CANCELADA") : d.Status;
  txtGeral->setText(
      QStringLiteral("<table cellspacing='8'>"
                     "<tr><td><b>Cliente:</b></td><td>%1</td></tr><tr><td><b>Descrição:</b></td><td>%2</td></tr>"
                     "<tr><td><b>Parcela:</b></td><td>%3</td></tr><tr><td><b>Emissão:</b></td><td>%4</td></tr>"
                     "<tr><td><b>Vencimento:</b></td><td>%5</td></tr><tr><td><b>Status:</b></td><td>%6</td></tr>"
                     "<tr><td><b>Conta:</b></td><td>%7</td></tr><tr><td><b>Valor original:</b></td><td>%8</td></tr>"
                     "<tr><td><b>Multa:</b></td><td>%9</td></tr><tr><td><b>Juros:</b></td><td>%10</td></tr>"
                     "<tr><td><b>Valor quitado:</b></td><td>%11</td></tr><tr><td><b>Valor atualizado:</b></td><td>%12</td></tr>"
                     "</table>")
          .arg(d.Cliente.isEmpty() ? QStringLiteral("Cliente não informado") : d.Cliente.toHtmlEscaped(),
               d.Descricao.toHtmlEscaped(), d.Parcela, FDetalhe.Emissao,
               d.DataVencimento.toString(QStringLiteral("dd/MM/yyyy")), status, FDetalhe.Conta.toHtmlEscaped(),
               Moeda(d.ValorOriginal), Moeda(FDetalhe.Multa))
          .arg(Moeda(FDetalhe.Juros), Moeda(d.ValorQuitado), Moeda(d.ValorAtualizado)));
  txtOrigem->setText(FDetalhe.OrigemId.isEmpty() ? QStringLiteral("Conta sem origem.")
                                                 : QStringLiteral("Venda: ") + FDetalhe.OrigemId);
  btnAbrirOrigem->setEnabled(!FDetalhe.OrigemId.isEmpty());
  tbLancamentos->setRowCount(0);
  for (const auto& l : FDetalhe.Lancamentos) {
    const int r = tbLancamentos->rowCount();
    tbLancamentos->insertRow(r);
    const QStringList c = {l.Data.toString(QStringLiteral("dd/MM/yyyy")), l.Tipo, l.Descricao, l.Forma, Moeda(l.Valor)};
    for (int i = 0; i < c.size(); ++i) tbLancamentos->setItem(r, i, new QTableWidgetItem(c[i]));
  }
  txtTotalLancamentos->setText(QStringLiteral("Total: ") + Moeda(FDetalhe.TotalLancamentos));
  tcAbas->setCurrentIndex(0);
}

void TFrmContasReceberDetalhes::btnVoltarTap() {
  hide();
  if (OnClose) QTimer::singleShot(0, this, [this] { OnClose(); });
}

void TFrmContasReceberDetalhes::btnAbrirOrigemTap() {
  if (FDetalhe.OrigemId.isEmpty()) return;
  const std::string venda = FDetalhe.OrigemId.toStdString();
  btnVoltarTap();
  sale::AbrirRotaTela("ROUTE/VENDAS", kv::shell::Json{{"acao", "visualizar_venda"}, {"venda_idpk", venda}});
}

void AbrirDetalhesContaReceber(const QString& idpk) {
  static QPointer<TFrmContasReceberDetalhes> aberto;
  if (aberto) aberto->deleteLater();
  auto* j = kv::shell::TFrmBackGround::Instance();
  QWidget* camada = j ? j->CamadaSobreposicao() : nullptr;
  if (!camada) return;
  auto* d = new TFrmContasReceberDetalhes(sale::ContextoPrograma(), camada);
  d->setGeometry(camada->rect());
  d->OnClose = [d] { d->deleteLater(); };
  d->show();
  d->raise();
  d->AbrirDetalhesContaReceber(idpk);
  aberto = d;
}

}  // namespace kv::backoffice
