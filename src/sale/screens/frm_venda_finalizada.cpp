#include "sale/screens/frm_venda_finalizada.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/resource_thread.h"
#include "sale/screens/campos_pagamento.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidade = "frame.venda.finalizada";


db::Value Id(const QString& id) { return IdInteiro(id); }

}  // namespace

TFrmVendaFinalizada::TFrmVendaFinalizada(TAmbienteVendaFinalizada ambiente, QWidget* parent)
    : kv::shell::TFrmPai(parent), amb_(std::move(ambiente)), ctx_(*amb_.Contexto), venda_(*amb_.Venda) {
  setObjectName(QStringLiteral("FrmVendaFinalizada"));
  setFocusPolicy(Qt::StrongFocus);
  Conteudo()->setContentsMargins(24, 24, 24, 24);
  Conteudo()->addStretch(1);
  auto* centro = new QHBoxLayout;
  centro->addStretch(1);
  auto* painel = new QFrame(this);
  painel->setObjectName(QStringLiteral("rcVendaFinalizada"));
  painel->setMinimumWidth(520);
  painel->setMaximumWidth(640);
  auto* pl = new QVBoxLayout(painel);
  pl->setContentsMargins(28, 24, 28, 24);
  pl->setSpacing(10);
  auto* icone = new QLabel(painel);
  icone->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-sucesso"), 72, QColor(0x52, 0xC4, 0x1A)));
  icone->setAlignment(Qt::AlignCenter);
  pl->addWidget(icone);
  lblFinalizada = Rotulo(QStringLiteral("Venda finalizada!"), "tituloTela", painel);
  lblFinalizada->setAlignment(Qt::AlignCenter);
  pl->addWidget(lblFinalizada);
  txtValorVenda = Rotulo(QString(), "txtValorVendaFinalizada", painel);
  txtValorVenda->setAlignment(Qt::AlignCenter);
  pl->addWidget(txtValorVenda);
  txtResumo = Rotulo(QString(), "textoSecundario", painel);
  txtResumo->setAlignment(Qt::AlignCenter);
  pl->addWidget(txtResumo);
  auto* pagamentos = new QFrame(painel);
  pagamentos->setObjectName(QStringLiteral("rcPagamentosFinalizada"));
  FPagamentos = new QVBoxLayout(pagamentos);
  FPagamentos->setContentsMargins(14, 10, 14, 10);
  FPagamentos->setSpacing(4);
  pl->addWidget(pagamentos);
  auto* botoes = new QHBoxLayout;
  btnImprimir = new QPushButton(QStringLiteral("Imprimir"), painel);
  btnImprimir->setObjectName(QStringLiteral("btnCancelar"));
  btnImprimir->setIcon(kv::shell::Icone(QStringLiteral("venda-imprimir")));
  btnImprimir->setEnabled(static_cast<bool>(amb_.Imprimir));
  if (!amb_.Imprimir)
    btnImprimir->setToolTip(QStringLiteral("A impressão ainda não faz parte desta versão do Korvessa Local."));
  btnImprimir->setFocusPolicy(Qt::NoFocus);
  btnProximaVenda = new QPushButton(QStringLiteral("Próxima Venda"), painel);
  btnProximaVenda->setObjectName(QStringLiteral("btnPrimario"));
  btnProximaVenda->setFocusPolicy(Qt::NoFocus);
  botoes->addWidget(btnImprimir, 1);
  botoes->addWidget(btnProximaVenda, 1);
  pl->addSpacing(8);
  pl->addLayout(botoes);
  centro->addWidget(painel, 2);
  centro->addStretch(1);
  Conteudo()->addLayout(centro);
  Conteudo()->addStretch(1);
  connect(btnProximaVenda, &QPushButton::clicked, this, [this] { btnProximaVendaClick(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirClick(); });

  ActImprimir = new QAction(this);
  ActImprimir->setShortcut(Qt::Key_F1);
  ActImprimir->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ActImprimir, &QAction::triggered, this, [this] { btnImprimirClick(); });
  addAction(ActImprimir);
  ActProximaVenda = new QAction(this);
  ActProximaVenda->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  ActProximaVenda->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ActProximaVenda, &QAction::triggered, this, [this] { btnProximaVendaClick(); });
  addAction(ActProximaVenda);
}

QString TFrmVendaFinalizada::Titulo() const { return lblFinalizada->text(); }
QString TFrmVendaFinalizada::TextoTotal() const { return txtValorVenda->text(); }

QStringList TFrmVendaFinalizada::LinhasPagamento() const {
  QStringList r;
  for (auto* l : findChildren<QLabel*>(QStringLiteral("linhaPagamentoFinalizada"))) r << l->text();
  return r;
}

void TFrmVendaFinalizada::SetParams(const kv::shell::Json& params) {
  FFinalizada = false;
  FSaindo = false;
  try {
    if (!params.is_object()) return;
    switch (venda_.ModoFechamento) {
      case TModoFechamento::mfBonificacao:
        lblFinalizada->setText(QStringLiteral("Bonificação efetuada!"));
        break;
      case TModoFechamento::mfPedido:
        lblFinalizada->setText(QStringLiteral("Pedido efetuado!"));
        break;
      default:
        lblFinalizada->setText(QStringLiteral("Venda finalizada!"));
    }
    if (venda_.VendaIdpk.isEmpty()) return;
    FFinalizada = venda_.FinalizarVenda();
    if (!FFinalizada) return;
    switch (venda_.ModoFechamento) {
      case TModoFechamento::mfBonificacao:
        ctx_.Aviso(QStringLiteral("Bonificação efetuada!"), "aplicado", 3);
        break;
      case TModoFechamento::mfPedido:
        ctx_.Aviso(QStringLiteral("Pedido efetuado!"), "sucesso", 3);
        break;
      default:
        ctx_.Aviso(QStringLiteral("Venda efetuada!"), "aplicado", 3);
    }
    auto q = ctx_.Ler("select ven_valor_total from venda where ven_idpk = :id", {{"id", Id(venda_.VendaIdpk)}});
    txtValorVenda->setText(q->IsEmpty() ? QString() : MoedaRS(q->FieldByName("ven_valor_total").AsFloat()));
    MontarResumo();
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "setParams", kUnidade);
  }
}

void TFrmVendaFinalizada::MontarResumo() {
  while (QLayoutItem* item = FPagamentos->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto itens = ctx_.Ler(
      "select count(*) as n, sum(vei_quantidade) as qtde from venda_itens where vei_venda_idpk = :id and situacao = 'A' "
      "and vei_item_pai_idpk is null",
      {{"id", Id(venda_.VendaIdpk)}});
  const int n = itens->FieldByName("n").AsInteger();
  txtResumo->setText(QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" itens")) +
                     (venda_.ClienteNomeDoc.isEmpty() ? QString() : QStringLiteral(" · ") + venda_.ClienteNomeDoc));
  auto q = ctx_.Ler(
      "select vfp_forma_pagamento_descricao, vfp_forma_pagamento_valor_recebido, vfp_forma_pagamento_valor, "
      "vfp_forma_pagamento_troco, vfp_forma_pagamento_parcelas from venda_forma_pagamento where vfp_venda_idpk = :id "
      "and situacao = 'A' order by vfp_idpk desc",
      {{"id", Id(venda_.VendaIdpk)}});
  double troco = 0;
  for (q->First(); !q->Eof(); q->Next()) {
    const double recebido = q->FieldByName("vfp_forma_pagamento_valor_recebido").AsFloat();
    const int parcelas = q->FieldByName("vfp_forma_pagamento_parcelas").AsInteger();
    QString texto = Texto(*q, "vfp_forma_pagamento_descricao") + QStringLiteral("  ") +
                    MoedaRS(recebido != 0 ? recebido : q->FieldByName("vfp_forma_pagamento_valor").AsFloat());
    if (parcelas > 1) texto += QStringLiteral(" em %1x").arg(parcelas);
    troco += q->FieldByName("vfp_forma_pagamento_troco").AsFloat();
    auto* l = Rotulo(texto, "linhaPagamentoFinalizada", FPagamentos->parentWidget());
    l->setObjectName(QStringLiteral("linhaPagamentoFinalizada"));
    FPagamentos->addWidget(l);
  }
  if (troco > 0) {
    auto* l = Rotulo(QStringLiteral("Troco: ") + MoedaRS(troco), "linhaPagamentoFinalizada", FPagamentos->parentWidget());
    FPagamentos->addWidget(l);
  }
}

void TFrmVendaFinalizada::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ControleBarra(false);
  if (FPrimeiraVez) {
    FPrimeiraVez = false;
    btnImprimir->setText(ComAtalho(btnImprimir->text(), amb_.Atalhos.AtalhoImprimir));
    btnProximaVenda->setText(ComAtalho(btnProximaVenda->text(), amb_.Atalhos.AtalhoProximaVenda));
  }
  if (venda_.VendaIdpk.isEmpty() && venda_.NfceIdpk.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Nenhum documento informado."), "aviso", 4);
    return;
  }
  if (!FFinalizada) {
    // The domain refused (its toast says why): back to the payment, nothing shown as finished.
    QTimer::singleShot(0, this, [] {
      if (auto* j = kv::shell::TFrmBackGround::Instance())
        j->Route()->Back("ROUTE/VENDAPAGAMENTO",
                         kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "informar_forma_pgto"}}));
    });
    return;
  }
  ActImprimir->setEnabled(true);
  ActProximaVenda->setEnabled(true);
  // The keys of the screen act on it: Enter leaves for the next sale.
  QTimer::singleShot(0, this, [this] { setFocus(); });
  try {
    if (ctx_.GetValueByProperty(QStringLiteral("abrir_gaveta_venda_finalizada")) == QLatin1String("S") && amb_.AbrirGaveta)
      amb_.AbrirGaveta();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", kUnidade);
  }
  if (ctx_.GetValueByProperty(QStringLiteral("imprimir_venda_aut")) == QLatin1String("S") && amb_.Imprimir)
    amb_.Imprimir(venda_.VendaIdpk, venda_.NfceIdpk, [](bool) {});
}

void TFrmVendaFinalizada::btnImprimirClick() {
  if (!btnImprimir->isEnabled() || !amb_.Imprimir || FSaindo || !FFinalizada) return;
  ActImprimir->setEnabled(false);
  ActProximaVenda->setEnabled(false);
  QPointer<TFrmVendaFinalizada> self(this);
  amb_.Imprimir(venda_.VendaIdpk, venda_.NfceIdpk, [self](bool impresso) {
    if (!self) return;
    if (!impresso) {
      // The print failed (its toast says why): the operator stays and may try again.
      self->ActImprimir->setEnabled(true);
      self->ActProximaVenda->setEnabled(true);
      return;
    }
    self->btnProximaVendaClick();
  });
}

void TFrmVendaFinalizada::btnProximaVendaClick() {
  if (FSaindo || !FFinalizada) return;
  FSaindo = true;
  ActImprimir->setEnabled(false);
  ActProximaVenda->setEnabled(false);
  Sair();
}

void TFrmVendaFinalizada::Sair() {
  const bool enviar = ctx_.GetValueByProperty(QStringLiteral("sincronizar_venda_automatica")) == QLatin1String("S") &&
                      amb_.EnviarVenda;
  if (!enviar) {
    VoltarParaVenda();
    return;
  }
  if (amb_.ServidorOnline && !amb_.ServidorOnline()) {
    ctx_.Aviso(QStringLiteral("Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar automaticamente a venda!"),
               "aviso", 6);
    VoltarParaVenda();
    return;
  }
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (j) j->ExibirAguardando(QStringLiteral("Enviando venda... Aguarde!"));
  const QString venda = venda_.VendaIdpk;
  auto resultado = std::make_shared<QString>();
  kv::core::TMyThread::Anonymous(
      [this, venda, resultado] {
        try {
          *resultado = amb_.EnviarVenda(venda);
        } catch (const std::exception& e) {
          ctx_.Registrar(e, "SincronizarVenda2", kUnidade);
        }
      },
      [this, resultado] {
        if (auto* janela = kv::shell::TFrmBackGround::Instance()) janela->FecharAguardando();
        if (!resultado->isEmpty()) venda_.VendaIdpk = *resultado;
        VoltarParaVenda();
      });
}

void TFrmVendaFinalizada::VoltarParaVenda() {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route()) return;
  if (venda_.VendaParcial && !venda_.OrigemIdpk.isEmpty()) {
    const QString origem = venda_.OrigemIdpk;
    kv::shell::MyShowMessage(
        QStringLiteral("Deseja continuar a venda de origem?"),
        [origem] {
          if (auto* janela = kv::shell::TFrmBackGround::Instance())
            janela->Route()->Open("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{
                                                        {"acao", "pedido"}, {"ven_idpk", origem.toStdString()}}));
        },
        [] {
          if (auto* janela = kv::shell::TFrmBackGround::Instance())
            janela->Route()->Back("ROUTE/VENDAPDV",
                                  kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "venda_finalizada"}}));
        });
    return;
  }
  j->Route()->Back("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "venda_finalizada"}}));
}

}  // namespace kv::sale
