#include "sale/screens/frm_venda_parcelas_gerar.h"

#include <QDateEdit>
#include <cstdlib>
#include <stdexcept>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "sale/arredondamento.h"
#include "core/valor_monetario.h"
#include "sale/screens/campos_pagamento.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeFrmVendaParcelasGerar = "frame.venda.parcelas.gerar";


}  // namespace

TFrmCardParcelaCrediario::TFrmCardParcelaCrediario(const TParcela& parcela, int total, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("cardParcelaCrediario"));
  setFixedHeight(44);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(4, 2, 4, 2);
  txtParcela = Rotulo(QStringLiteral("%1/%2").arg(parcela.Parcela).arg(total), "textoDestaque", this);
  txtParcela->setFixedWidth(70);
  dtDataVencimento = new QDateEdit(this);
  dtDataVencimento->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtDataVencimento->setCalendarPopup(true);
  dtDataVencimento->setMinimumHeight(36);
  edtDias = new QLineEdit(this);
  edtDias->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edtDias->setFixedWidth(70);
  edtDias->setMinimumHeight(36);
  FiltrarDigitos(edtDias);
  edtValor = new QLineEdit(this);
  edtValor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edtValor->setMinimumHeight(36);
  FiltrarMoeda(edtValor);
  l->addWidget(txtParcela);
  l->addWidget(dtDataVencimento, 1);
  l->addWidget(edtDias);
  l->addWidget(edtValor, 1);
  Mostrar(parcela);
}

void TFrmCardParcelaCrediario::Mostrar(const TParcela& p) {
  dtDataVencimento->setDate(p.Vencimento);
  edtDias->setText(QString::number(p.Dias));
  edtValor->setText(Moeda(p.Valor));
}

TFrmVendaParcelasGerar::TFrmVendaParcelasGerar(ContextoVenda& ctx, TVenda& venda, const kv::core::TAtalhosGerais& gerais,
                                               const kv::core::TAtalhosVenda& atalhosVenda, QWidget* anchor)
    : TSobreposicaoVenda(anchor, 560), ctx_(ctx), venda_(venda), crediario_(ctx, venda) {
  setObjectName(QStringLiteral("FrmVendaParcelasGerar"));
  txtTitulo = Rotulo(QStringLiteral("Geração do Crediário"), "tituloSobreposicao", Cartao());
  Corpo()->addWidget(txtTitulo);

  auto* cliente = new QHBoxLayout;
  auto* dados = new QVBoxLayout;
  txtNomeCliente = Rotulo(QString(), "textoDestaque", Cartao());
  txtDocumentoCliente = Rotulo(QString(), "textoSecundario", Cartao());
  lyAvisoCliente = Rotulo(QStringLiteral("Favor informar um cliente cadastrado para a geração do crediário!"),
                          "txtAvisoPreco", Cartao());
  lyAvisoCliente->setProperty("erro", true);
  lyAvisoCliente->setWordWrap(true);
  dados->addWidget(txtNomeCliente);
  dados->addWidget(txtDocumentoCliente);
  dados->addWidget(lyAvisoCliente);
  cliente->addLayout(dados, 1);
  btnInformarCliente = BotaoVenda(ComAtalho(QStringLiteral("Cliente"), atalhosVenda.AtalhoInformarCliente),
                                  QStringLiteral("btnSecundario"), Cartao());
  cliente->addWidget(btnInformarCliente);
  Corpo()->addLayout(cliente);

  auto* valor = new QHBoxLayout;
  valor->addWidget(Rotulo(QStringLiteral("Valor"), "rotuloCampoVenda", Cartao()));
  txtValorCrediario = Rotulo(QString(), "textoDestaque", Cartao());
  valor->addWidget(txtValorCrediario);
  valor->addStretch();
  valor->addWidget(Rotulo(QStringLiteral("Parcelas"), "rotuloCampoVenda", Cartao()));
  edtParcelas = new QLineEdit(QStringLiteral("1"), Cartao());
  edtParcelas->setObjectName(QStringLiteral("edtValorGrande"));
  edtParcelas->setFixedWidth(90);
  edtParcelas->setMinimumHeight(44);
  FiltrarDigitos(edtParcelas);
  valor->addWidget(edtParcelas);
  btnGerarParcelas = BotaoVenda(QStringLiteral("Gerar"), QStringLiteral("btnPrimario"), Cartao());
  valor->addWidget(btnGerarParcelas);
  Corpo()->addLayout(valor);

  auto* cabecalho = new QHBoxLayout;
  cabecalho->setContentsMargins(4, 0, 4, 0);
  auto* c1 = Rotulo(QStringLiteral("Parcelas"), "rotuloCampoVenda", Cartao());
  c1->setFixedWidth(70);
  auto* c3 = Rotulo(QStringLiteral("Dias"), "rotuloCampoVenda", Cartao());
  c3->setFixedWidth(70);
  cabecalho->addWidget(c1);
  cabecalho->addWidget(Rotulo(QStringLiteral("Vencimento"), "rotuloCampoVenda", Cartao()), 1);
  cabecalho->addWidget(c3);
  cabecalho->addWidget(Rotulo(QStringLiteral("Valor"), "rotuloCampoVenda", Cartao()), 1);
  Corpo()->addLayout(cabecalho);
  auto* lista = new QScrollArea(Cartao());
  lista->setObjectName(QStringLiteral("lbParcelas"));
  lista->setWidgetResizable(true);
  lista->setFixedHeight(260);
  auto* conteudo = new QWidget(lista);
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  FLista->setSpacing(2);
  rcNenhumRegistro = Rotulo(QStringLiteral("Nenhuma parcela foi gerada."), "textoSecundario", conteudo);
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  FLista->addWidget(rcNenhumRegistro);
  FLista->addStretch();
  conteudo->setObjectName(QStringLiteral("conteudoListaPagamento"));
  lista->setWidget(conteudo);
  lista->viewport()->setAutoFillBackground(false);
  Corpo()->addWidget(lista);

  lyFaltaSobra = new QFrame(Cartao());
  lyFaltaSobra->setObjectName(QStringLiteral("rcFaltaSobra"));
  auto* fs = new QHBoxLayout(lyFaltaSobra);
  fs->setContentsMargins(10, 4, 10, 4);
  txtFaltaSobra = Rotulo(QString(), "txtFaltaSobra", lyFaltaSobra);
  fs->addWidget(txtFaltaSobra);
  Corpo()->addWidget(lyFaltaSobra);

  auto* rodape = new QHBoxLayout;
  btnCancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), gerais.AtalhoVoltar), QStringLiteral("btnCancelar"), Cartao());
  btnConfirmar =
      BotaoVenda(ComAtalho(QStringLiteral("Confirmar"), gerais.AtalhoCadastrar), QStringLiteral("btnPrimario"), Cartao());
  rodape->addWidget(btnCancelar);
  rodape->addWidget(btnConfirmar);
  Corpo()->addLayout(rodape);

  connect(btnGerarParcelas, &QPushButton::clicked, this, [this] { btnGerarParcelasClick(); });
  connect(edtParcelas, &QLineEdit::returnPressed, this, [this] { btnGerarParcelasClick(); });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(btnInformarCliente, &QPushButton::clicked, this, [this] {
    if (!ClienteDisponivel) return;
    hide();
    if (auto* j = kv::shell::TFrmBackGround::Instance())
      j->Route()->Open("ROUTE/CLIENTEBUSCA", kv::shell::TRouteParams::New(kv::shell::Json{
                                                 {"modo", "edicao"}, {"acao", "cliente_crediario"}, {"quem_chamou", "crediario"}}));
  });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f1, &QShortcut::activated, this, [this] { btnConfirmarClick(); });
  auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
  f8->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f8, &QShortcut::activated, btnInformarCliente, &QPushButton::click);
  TSobreposicaoVenda::AoCancelar = [this] { btnCancelarClick(); };
}

QString TFrmVendaParcelasGerar::Titulo() const { return txtTitulo->text(); }

void TFrmVendaParcelasGerar::GerarParcelas(const QString& vendaFormaPgtoIdpk, int classificacao, int maximoParcelas,
                                           double valorCobranca) {
  FVendaFormaPgtoIdpk = vendaFormaPgtoIdpk;
  FClassificacao = classificacao;
  FMaximo = maximoParcelas;
  FValorCobranca = Arredondar2(valorCobranca);
  txtTitulo->setText(classificacao == 66   ? QStringLiteral("Geração do PIX Cobrança")
                     : classificacao == 15 ? QStringLiteral("Geração do Boleto")
                                           : QStringLiteral("Geração do Crediário"));
  FDataAtual = ctx_.Agora().date();
  txtValorCrediario->setText(MoedaRS(FValorCobranca));
  btnInformarCliente->setEnabled(ClienteDisponivel);
  btnInformarCliente->setToolTip(ClienteDisponivel ? QString()
                                                   : QStringLiteral("A busca de clientes ainda não faz parte desta versão "
                                                                    "do Korvessa Local: informe o cliente no balcão."));
  BuscarClienteVenda();
  AtualizarFaltaSobra();
}

void TFrmVendaParcelasGerar::BuscarClienteVenda() {
  try {
    const TCrediario::Cliente c = crediario_.ClienteVenda();
    const bool tem = !c.Idpk.isEmpty();
    txtNomeCliente->setText(c.Nome);
    txtDocumentoCliente->setText(c.Documento);
    txtNomeCliente->setVisible(tem);
    txtDocumentoCliente->setVisible(tem);
    lyAvisoCliente->setVisible(!tem);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BuscarClienteVenda", kUnidadeFrmVendaParcelasGerar);
  }
  Mostrar();
  QTimer::singleShot(50, this, [this] {
    edtParcelas->setFocus();
    edtParcelas->selectAll();
  });
}

void TFrmVendaParcelasGerar::MontarLinhas() {
  for (auto* l : FLinhas) {
    FLista->removeWidget(l);
    delete l;
  }
  FLinhas.clear();
  const int n = static_cast<int>(FParcelas.size());
  for (int i = 0; i < n; ++i) {
    auto* linha = new TFrmCardParcelaCrediario(FParcelas[i], n, FLista->parentWidget());
    const int k = i + 1;
    connect(linha->edtValor, &QLineEdit::returnPressed, this, [this, k] { SalvarValorParcela(k); });
    connect(linha->edtDias, &QLineEdit::returnPressed, this, [this, k] { SalvarDiasParcela(k); });
    connect(linha->dtDataVencimento, &QDateEdit::editingFinished, this, [this, k] { SalvarDataParcela(k); });
    FLista->insertWidget(FLista->count() - 1, linha);
    FLinhas.push_back(linha);
  }
  rcNenhumRegistro->setVisible(FLinhas.empty());
}

void TFrmVendaParcelasGerar::btnGerarParcelasClick() {
  FParcelas.clear();
  try {
    bool ok = false;
    int n = edtParcelas->text().trimmed().toInt(&ok);
    if (!ok) n = 1;
    if (n < 1) throw std::runtime_error("A quantidade de parcelas deve ser maior que zero.");
    if (FMaximo > 0 && n > FMaximo)
      throw std::runtime_error(
          QStringLiteral("Quantidade de parcelas maior que o máximo permitido para esta forma de pagamento (%1)!")
              .arg(FMaximo)
              .toStdString());
    FParcelas = kv::sale::GerarParcelas(FValorCobranca, n, FDataAtual);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as parcelas\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "BtnGerarParcelasTap", kUnidadeFrmVendaParcelasGerar);
  }
  MontarLinhas();
  AtualizarFaltaSobra();
  btnConfirmar->setFocus();
}

bool TFrmVendaParcelasGerar::SalvarValorParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return false;
  auto* linha = FLinhas[k - 1];
  // The instalment's amount through the program's money reader: what it cannot read is said and the
  // instalment keeps its amount.
  const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(linha->edtValor->text().toStdString());
  if (!lido.Valido || lido.Centavos <= 0) {
    if (!lido.Valido) ctx_.Aviso(QString::fromStdString(lido.Mensagem), "aviso", 4);
    linha->edtValor->setText(Moeda(FParcelas[k - 1].Valor));
    return false;
  }
  const double v = lido.Valor;
  std::vector<TParcela> novas = FParcelas;
  if (!RedistribuirParcelas(novas, k, v, FValorCobranca)) {
    ctx_.Aviso(QStringLiteral("O valor informado não deixa saldo suficiente para redistribuir as parcelas posteriores."),
               "aviso", 3);
    linha->edtValor->setText(Moeda(FParcelas[k - 1].Valor));
    return false;
  }
  FParcelas = novas;
  for (size_t i = 0; i < FLinhas.size(); ++i) FLinhas[i]->edtValor->setText(Moeda(FParcelas[i].Valor));
  AtualizarFaltaSobra();
  return true;
}

void TFrmVendaParcelasGerar::SalvarDiasParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  bool ok = false;
  const int d = FLinhas[k - 1]->edtDias->text().trimmed().toInt(&ok);
  if (ok && d >= 0) {
    FParcelas[k - 1].Dias = d;
    FParcelas[k - 1].Vencimento = FDataAtual.addDays(d);
  }
  FLinhas[k - 1]->Mostrar(FParcelas[k - 1]);
}

void TFrmVendaParcelasGerar::SalvarDataParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  const QDate escolhida = FLinhas[k - 1]->dtDataVencimento->date();
  const int dias = static_cast<int>(std::llabs(ctx_.Agora().date().daysTo(escolhida)));
  FParcelas[k - 1].Dias = dias;
  FParcelas[k - 1].Vencimento = FDataAtual.addDays(dias);
  QSignalBlocker b(FLinhas[k - 1]->dtDataVencimento);
  FLinhas[k - 1]->Mostrar(FParcelas[k - 1]);
}

void TFrmVendaParcelasGerar::AtualizarFaltaSobra() {
  const double soma = SomaParcelas(FParcelas);
  if (MesmoCentavo(soma, FValorCobranca)) {
    lyFaltaSobra->hide();
    return;
  }
  lyFaltaSobra->show();
  const bool sobra = soma > FValorCobranca;
  txtFaltaSobra->setText((sobra ? QStringLiteral("Sobra: ") : QStringLiteral("Falta: ")) +
                         Moeda(sobra ? soma - FValorCobranca : FValorCobranca - soma));
  lyFaltaSobra->setProperty("estado", sobra ? "troco" : "falta");
  lyFaltaSobra->style()->unpolish(lyFaltaSobra);
  lyFaltaSobra->style()->polish(lyFaltaSobra);
}

QString TFrmVendaParcelasGerar::TextoFaltaSobra() const {
  return lyFaltaSobra->isVisibleTo(this) ? txtFaltaSobra->text() : QString();
}

void TFrmVendaParcelasGerar::btnConfirmarClick() {
  if (Fechando() || !isVisible()) return;
  // A value typed and not saved yet is saved first, so the plan saved is the plan shown.
  for (size_t i = 0; i < FLinhas.size(); ++i) {
    const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(FLinhas[i]->edtValor->text().toStdString());
    if ((!lido.Valido || !MesmoCentavo(lido.Valor, FParcelas[i].Valor)) && !SalvarValorParcela(static_cast<int>(i) + 1))
      return;
  }
  const QString condicao = QString::number(static_cast<int>(FParcelas.size())) + QStringLiteral("x");
  if (!crediario_.Salvar(FVendaFormaPgtoIdpk, FClassificacao, FMaximo, FValorCobranca, FParcelas, condicao)) return;
  ParcelasGeradas = true;
  QtdeParcelas = static_cast<int>(FParcelas.size());
  Fechar();
}

void TFrmVendaParcelasGerar::btnCancelarClick() {
  if (Fechando()) return;
  if (CancelarLinha && !CancelarLinha()) return;
  ParcelasGeradas = false;
  Fechar();
}

void TFrmVendaParcelasGerar::Fechar() {
  FecharDepois([this] {
    if (AoFechar) AoFechar();
  });
}

}  // namespace kv::sale
