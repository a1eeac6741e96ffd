#include "backoffice/screens/frm_devolucao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/valor_monetario.h"
#include "sale/classe_caixa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmDevolucao = "frame.devolucao";

QString Qtde(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.####", v)); }

// A quantity as typed or shown ("1.000,5"); 0 when it is not one.
double Decimal(const QString& t) {
  QString s = t.trimmed();
  s.remove('.');
  s.replace(',', '.');
  bool ok = false;
  const double v = s.toDouble(&ok);
  return ok ? v : 0;
}

double Ler(const QString& t) {
  const auto v = core::LerValorMonetario(t.trimmed().toStdString());
  return v.Valido ? v.Valor : 0;
}

QLineEdit* CampoValor(QWidget* pai, const char* nome) {
  auto* e = sale::CampoTexto(pai, nome, 20);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), e));
  e->setAlignment(Qt::AlignRight);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Returns list
// ---------------------------------------------------------------------------------------------

TFrmDevolucao::TFrmDevolucao(TAmbienteDevolucao amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Devoluções e trocas de mercadorias"),
                     QStringLiteral("Buscar pelo cliente, número da venda/NFC-e ou observação..."),
                     QStringLiteral("nenhuma devolução foi encontrada"), kUnidadeFrmDevolucao, "Listando devoluções...", 30, true, false},
                    parent),
      amb_(std::move(amb)),
      FServico(*amb_.Contexto, amb_.Caixa) {
  setObjectName(QStringLiteral("TFrmDevolucao"));
  auto* nova = cash::Botao(QStringLiteral("Nova devolução"), "btnPrimario", this);
  BarraTopo()->addWidget(nova);
  connect(nova, &QPushButton::clicked, this, [this] { btnNovaDevolucaoTap(); });
  auto* cab = new QWidget(this);
  auto* h = new QHBoxLayout(cab);
  h->setContentsMargins(8, 4, 8, 4);
  h->addWidget(Celula(QStringLiteral("Data"), cab, 100));
  h->addWidget(Celula(QStringLiteral("Cliente"), cab), 1);
  h->addWidget(Celula(QStringLiteral("Venda/NFC-e"), cab, 130));
  h->addWidget(Celula(QStringLiteral("Valor"), cab, 130, Qt::AlignRight | Qt::AlignVCenter));
  h->addWidget(Celula(QStringLiteral("Status"), cab, 100, Qt::AlignCenter));
  cab->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; font-weight: 600; }"));
  AcimaLista()->addWidget(cab);

  rcOpcoes = new QFrame(this);
  rcOpcoes->setObjectName(QStringLiteral("rcOpcoes"));
  rcOpcoes->setStyleSheet(QStringLiteral("#rcOpcoes { background: rgba(0,0,0,160); } #painelOpcoes { background: white; "
                                         "border-radius: 10px; } #cabOpcoes { background: #57D78F; border-top-left-radius: "
                                         "10px; border-top-right-radius: 10px; }"));
  auto* fundo = new QVBoxLayout(rcOpcoes);
  auto* painel = new QFrame(rcOpcoes);
  painel->setObjectName(QStringLiteral("painelOpcoes"));
  painel->setFixedWidth(360);
  auto* vp = new QVBoxLayout(painel);
  vp->setContentsMargins(0, 0, 0, 12);
  auto* cabOp = new QFrame(painel);
  cabOp->setObjectName(QStringLiteral("cabOpcoes"));
  auto* hc = new QHBoxLayout(cabOp);
  txtNumeroVendaDevolvida = new QLabel(cabOp);
  txtNumeroVendaDevolvida->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
  hc->addWidget(txtNumeroVendaDevolvida, 1);
  auto* fechar = cash::BotaoIcone(QStringLiteral("bo-excluir"), Qt::white, QStringLiteral("Fechar"), 36, cabOp);
  hc->addWidget(fechar);
  vp->addWidget(cabOp);
  const std::pair<const char*, void (TFrmDevolucao::*)()> botoes[] = {{"Cancelar", &TFrmDevolucao::btnCancelarTap},
                                                                     {"Imprimir", &TFrmDevolucao::btnImprimirTap},
                                                                     {"Editar", &TFrmDevolucao::btnEditarTap},
                                                                     {"Visualizar", &TFrmDevolucao::btnVisualizarTap}};
  for (const auto& [texto, acao] : botoes) {
    auto* b = cash::Botao(QString::fromUtf8(texto), "btnSecundario", painel);
    b->setObjectName(QStringLiteral("btn") + QString::fromUtf8(texto));
    vp->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, acao = acao] { (this->*acao)(); });
  }
  fundo->addWidget(painel, 0, Qt::AlignCenter);
  rcOpcoes->hide();
  connect(fechar, &QPushButton::clicked, rcOpcoes, &QWidget::hide);
}

void TFrmDevolucao::resizeEvent(QResizeEvent* e) {
  TFrmListaBase::resizeEvent(e);
  rcOpcoes->setGeometry(rect());
}

void TFrmDevolucao::SetParams(const kv::shell::Json& params) {
  if (params.is_object() && params.value("acao", std::string()) == "devolucao_finalizada") FSincronizarAoEntrar = true;
}

void TFrmDevolucao::AoEntrar() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Devolução"));
  rcOpcoes->hide();
  if (FSincronizarAoEntrar) {
    FSincronizarAoEntrar = false;
    // The list is built by the entry first; the upload starts once the screen has drawn it.
    QTimer::singleShot(0, this, [this] {
      if (amb_.Sincronizar) amb_.Sincronizar();
    });
  }
}

int TFrmDevolucao::ListarPagina(int pular, int quantidade) {
  const QString usuario = amb_.SomenteDoUsuario && amb_.SomenteDoUsuario() ? ctx_.Sessao.UsuarioIdpk : QString();
  const auto linhas = ListarDevolucoes(ctx_, CampoBusca()->text(), pular, quantidade, usuario);
  for (const auto& d : linhas) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("cardDevolucao"));
    card->setProperty("idpk", d.Idpk);
    card->setProperty("excluido", d.Excluido);
    card->setProperty("venda", d.Venda);
    card->setMinimumHeight(50);
    card->setStyleSheet(QStringLiteral("#cardDevolucao { background: white; border-bottom: 1px solid #E5E7EB; }"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(8, 2, 8, 2);
    h->addWidget(Celula(d.Data.toString(QStringLiteral("dd/MM/yyyy")), card, 100));
    auto* cli = Celula(d.Cliente.isEmpty() ? QStringLiteral("Cliente não informado") : d.Cliente, card);
    if (d.Cliente.isEmpty()) cli->setStyleSheet(QStringLiteral("color: #808080;"));
    h->addWidget(cli, 1);
    h->addWidget(Celula(d.Venda, card, 130));
    h->addWidget(Celula(Moeda(d.Valor), card, 130, Qt::AlignRight | Qt::AlignVCenter));
    auto* tag = Celula(d.Status, card, 100, Qt::AlignCenter);
    tag->setFixedHeight(25);
    tag->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; font-size: 9pt; font-weight: 600;")
                           .arg(d.Excluido ? "#F5222E" : d.Pendente ? "#FAAD14" : "#52C41A"));
    if (d.Pendente) tag->setToolTip(d.Erro.isEmpty() ? QStringLiteral("Aguardando sincronização") : d.Erro);
    h->addWidget(tag);
    card->installEventFilter(this);
    card->setCursor(Qt::PointingHandCursor);
    AdicionarItem(card);
  }
  return static_cast<int>(linhas.size());
}

bool TFrmDevolucao::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && o->objectName() == QStringLiteral("cardDevolucao")) {
    auto* card = static_cast<QWidget*>(o);
    if (card->property("excluido").toBool()) {
      ctx_.Aviso(QStringLiteral("Devolução foi cancelada!"), "aviso", 5);
      return true;
    }
    Selecionar(card->property("idpk").toString());
    return true;
  }
  return TFrmListaBase::eventFilter(o, e);
}

QStringList TFrmDevolucao::IdsListados() const {
  QStringList r;
  for (QWidget* w : Itens()) r << w->property("idpk").toString();
  return r;
}

void TFrmDevolucao::Selecionar(const QString& idpk) {
  FSelecionada = idpk;
  QString venda;
  for (QWidget* w : Itens())
    if (w->property("idpk").toString() == idpk) venda = w->property("venda").toString();
  txtNumeroVendaDevolvida->setText(QStringLiteral("Devolução da venda/NFC-e: ") + venda);
  rcOpcoes->setGeometry(rect());
  rcOpcoes->show();
  rcOpcoes->raise();
}

void TFrmDevolucao::btnNovaDevolucaoTap() {
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S") &&
      (!amb_.Caixa || !amb_.Caixa->ExisteCaixaAberto())) {
    ctx_.Aviso(QStringLiteral("Nenhum caixa aberto, é necessário abrir um caixa para fazer uma devolução!"), "aviso", 5);
    if (amb_.Caixa) amb_.Caixa->AbrirFuncoesCaixa(QString(), sale::TFuncaoCaixa::fcAbertura, nullptr, QString());
    return;
  }
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOCADASTRO", kv::shell::Json{{"acao", "insercao"}});
}

void TFrmDevolucao::btnCancelarTap() {
  const QString id = FSelecionada;
  rcOpcoes->hide();
  if (id.isEmpty()) return;
  TServicoDevolucao::TCancelamento tipo;
  try {
    tipo = FServico.VerificarCancelamento(id);
  } catch (const EDevolucao& e) {
    ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", 7);
    return;
  } catch (const std::exception& e) {
    Falha(e, "btnCancelarTap", QStringLiteral("Não foi possível cancelar a devolução!"));
    return;
  }
  if (tipo == TServicoDevolucao::TCancelamento::Local) {
    try {
      FServico.CancelarLocal(id);
      ctx_.Aviso(QStringLiteral("Devolução cancelada com sucesso!"), "sucesso", 5);
    } catch (const EDevolucao& e) {
      ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", 7);
    } catch (const std::exception& e) {
      Falha(e, "CancelarDevolucao", QStringLiteral("Não foi possível cancelar a devolução! Nada foi alterado."));
    }
    IniciarListagem(true);
    return;
  }
  if (!amb_.CancelarNoServidor) return;
  sale::ExibirAguardandoTela(QStringLiteral("Cancelando devolução..."));
  auto online = std::make_shared<bool>(false);
  auto removida = std::make_shared<bool>(false);
  auto cancelar = amb_.CancelarNoServidor;
  QPointer<TFrmDevolucao> eu(this);
  core::TMyThread::Anonymous([id, online, removida, cancelar] { *online = cancelar(id, *removida); },
                             [eu, id, online, removida] {
                               sale::FecharAguardandoTela();
                               if (!eu) return;
                               auto& ctx = eu->ctx_;
                               if (!*online) {
                                 ctx.Aviso(QStringLiteral("Dispositivo sem conexão de internet.\r\n\r\nÉ necessário internet "
                                                          "para cancelar uma devolução!"),
                                           "aviso", 6);
                               } else if (*removida) {
                                 try {
                                   eu->FServico.EstornarAposCancelamentoServidor(id);
                                   ctx.Aviso(QStringLiteral("Devolução cancelada com sucesso!"), "sucesso", 5);
                                 } catch (const std::exception& e) {
                                   ctx.Aviso(QStringLiteral("A devolução foi cancelada no servidor, mas não foi possível "
                                                            "estornar o valor no caixa!\r\n\r\n") +
                                                 QString::fromStdString(core::MensagemOperador(e)),
                                             "erro", 8);
                                   ctx.Registrar(e, "EstornarDevolucao", kUnidadeFrmDevolucao);
                                 }
                               }
                               eu->IniciarListagem(true);
                             });
}

void TFrmDevolucao::btnImprimirTap() {
  rcOpcoes->hide();
  if (FSelecionada.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "devolucao"}, {"idpk", FSelecionada.toStdString()}});
}

void TFrmDevolucao::btnEditarTap() {
  rcOpcoes->hide();
  if (FSelecionada.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOCADASTRO",
                      kv::shell::Json{{"acao", "edicao"}, {"devolucao_idpk", FSelecionada.toStdString()}});
}

void TFrmDevolucao::btnVisualizarTap() {
  rcOpcoes->hide();
  if (FSelecionada.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOCADASTRO",
                      kv::shell::Json{{"acao", "visualizacao"}, {"devolucao_idpk", FSelecionada.toStdString()}});
}

// ---------------------------------------------------------------------------------------------
// Return wizard
// ---------------------------------------------------------------------------------------------

TFrmDevolucaoCadastro::TFrmDevolucaoCadastro(TAmbienteDevolucao amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)), FServico(*amb_.Contexto, amb_.Caixa) {
  setObjectName(QStringLiteral("TFrmDevolucaoCadastro"));
  tcPrincipal = new QStackedWidget(this);
  Conteudo()->addWidget(tcPrincipal, 1);

  // Page 1: the sale.
  auto* p1 = new QWidget(tcPrincipal);
  auto* v1 = new QVBoxLayout(p1);
  auto* voltar = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", p1);
  sale::CabecalhoTela(v1, p1, QStringLiteral("Selecione a venda ou NFCe para devolução"), {voltar});
  auto* hb = new QHBoxLayout();
  edtBuscar = sale::CampoTexto(p1, "edtBuscar", 100);
  edtBuscar->setPlaceholderText(
      QStringLiteral("Nome/apelido do cliente ou número da venda/cupom ou chave da NFC-e ou nome do produto..."));
  auto* consultar = cash::Botao(QStringLiteral("Consultar"), "btnPrimario", p1);
  hb->addWidget(sale::CampoRotulado(p1, QStringLiteral("Consulta composta"), edtBuscar), 1);
  hb->addWidget(consultar, 0, Qt::AlignBottom);
  v1->addLayout(hb);
  v1->addWidget(new QLabel(QStringLiteral("Clique uma vez na venda/nfce para iniciar a devolução."), p1));
  tbVendas = sale::ListaCartoes(p1, {QStringLiteral("Cliente"), QStringLiteral("Data"), QStringLiteral("Número"),
                                     QStringLiteral("Valor")},
                                0);
  v1->addWidget(tbVendas, 1);
  tcPrincipal->addWidget(p1);
  connect(voltar, &QPushButton::clicked, this, [] { sale::VoltarRota("", kv::shell::Json()); });
  connect(consultar, &QPushButton::clicked, this, [this] { ListarVendas(true); });
  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] { ListarVendas(true); });
  connect(tbVendas, &QTableWidget::cellClicked, this, [this](int r, int) { EscolherVenda(r); });
  connect(tbVendas->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v == tbVendas->verticalScrollBar()->maximum() && !FFimVendas) ListarVendas(false);
  });

  // Page 2: the form.
  auto* rolagem = new QScrollArea(tcPrincipal);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  FFormulario = new QWidget(rolagem);
  auto* v2 = new QVBoxLayout(FFormulario);
  auto* outra = cash::Botao(QStringLiteral("Escolher outra venda"), "btnSecundario", FFormulario);
  outra->setObjectName(QStringLiteral("btnVoltarEscolhaVenda"));
  txtTitulo = sale::CabecalhoTela(v2, FFormulario, QStringLiteral("Devolução de venda"), {outra});
  txtDescricaoVenda = new QLabel(FFormulario);
  v2->addWidget(txtDescricaoVenda);
  rcAviso = new QLabel(QStringLiteral("Só é permitido editar a observação da devolução!"), FFormulario);
  rcAviso->setStyleSheet(QStringLiteral("background: #FFFBE6; border: 1px solid #FFE58F; padding: 6px;"));
  rcAviso->hide();
  v2->addWidget(rcAviso);
  auto* g = new QGridLayout();
  dtDataDevolucao = new QDateEdit(FFormulario);
  dtDataDevolucao->setCalendarPopup(true);
  dtDataDevolucao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtDataDevolucao->setMinimumHeight(44);
  edtCliente = sale::CampoTexto(FFormulario, "edtCliente");
  edtCliente->setReadOnly(true);
  btnBuscarCliente = cash::Botao(QStringLiteral("Buscar"), "btnSecundario", FFormulario);
  edtObservacoes = sale::CampoTexto(FFormulario, "edtObservacoes", 4000);
  edtObservacoes->setPlaceholderText(QStringLiteral("Observação da devolução..."));
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Data da devolução"), dtDataDevolucao), 0, 0);
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Cliente"), edtCliente), 0, 1);
  g->addWidget(btnBuscarCliente, 0, 2, Qt::AlignBottom);
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Observações"), edtObservacoes), 1, 0, 1, 3);
  v2->addLayout(g);
  auto* hi = new QHBoxLayout();
  auto* titItens = new QLabel(QStringLiteral("Itens da devolução"), FFormulario);
  titItens->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
  hi->addWidget(titItens, 1);
  swDevolucaoParcial = new QCheckBox(QStringLiteral("Devolução parcial"), FFormulario);
  swDevolucaoParcial->setMinimumHeight(44);
  hi->addWidget(swDevolucaoParcial);
  v2->addLayout(hi);
  tbItens = sale::ListaCartoes(FFormulario, {QStringLiteral("Produto"), QStringLiteral("À Devolver"), QStringLiteral("Vendida"),
                                            QStringLiteral("Preço un."), QStringLiteral("Total"), QStringLiteral("Já Devolvida")},
                               0);
  tbItens->setMinimumHeight(220);
  tbItens->horizontalHeaderItem(5)->setToolTip(
      QStringLiteral("Quantidades devolvidas em outras \r\ndevoluções realizadas anteriormente."));
  v2->addWidget(tbItens);
  auto* gt = new QGridLayout();
  txtTotalProdutos = new QLabel(FFormulario);
  edtDesconto = CampoValor(FFormulario, "edtDescontoDevolucao");
  txtTipoDesconto = cash::Botao(QStringLiteral("R$"), "btnSecundario", FFormulario);
  txtTipoDesconto->setFixedWidth(60);
  edtAcrescimo = CampoValor(FFormulario, "edtAcrescimoDevolucao");
  txtTotalDevolver = new QLabel(FFormulario);
  txtTotalDevolver->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15pt; color: #1D39C4;"));
  txtTotalDevolver->setToolTip(
      QStringLiteral("Este total não considera os impostos \r\ncaso seja gerada uma NFe de \r\ndevolução."));
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Total produtos"), txtTotalProdutos), 0, 0);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Desconto"), edtDesconto), 0, 1);
  gt->addWidget(txtTipoDesconto, 0, 2, Qt::AlignBottom);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Acréscimos"), edtAcrescimo), 0, 3);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Total a devolver"), txtTotalDevolver), 0, 4);
  v2->addLayout(gt);
  auto* gf = new QGridLayout();
  cbFormaPagamento = new QComboBox(FFormulario);
  cbContaFinanceira = new QComboBox(FFormulario);
  cbCategoriaFinanceira = new QComboBox(FFormulario);
  for (auto* c : {cbFormaPagamento, cbContaFinanceira, cbCategoriaFinanceira}) c->setMinimumHeight(44);
  txtAvisoTipo = new QLabel(FFormulario);
  txtAvisoTipo->setWordWrap(true);
  gf->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Tipo financeiro"), cbFormaPagamento, true), 0, 0);
  gf->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Conta financeira"), cbContaFinanceira), 0, 1);
  gf->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Categoria"), cbCategoriaFinanceira), 0, 2);
  gf->addWidget(txtAvisoTipo, 1, 0, 1, 3);
  swGerarNfeDevolucao = new QCheckBox(QStringLiteral("Gerar NFe de devolução"), FFormulario);
  swGerarNfeDevolucao->setMinimumHeight(44);
  cbAcaoNfe = new QComboBox(FFormulario);
  cbAcaoNfe->addItems({QStringLiteral("Gerar e emitir a nota fiscal"), QStringLiteral("Apenas gerar a nota fiscal")});
  cbAcaoNfe->setMinimumHeight(44);
  gf->addWidget(swGerarNfeDevolucao, 2, 0);
  gf->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Ação"), cbAcaoNfe), 2, 1);
  v2->addLayout(gf);
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  auto* cancelar = cash::Botao(QStringLiteral("Cancelar"), "btnSecundario", FFormulario);
  btnSalvar = cash::Botao(QStringLiteral("Salvar"), "btnPrimario", FFormulario);
  rodape->addWidget(cancelar);
  rodape->addWidget(btnSalvar);
  v2->addLayout(rodape);
  rolagem->setWidget(FFormulario);
  tcPrincipal->addWidget(rolagem);

  connect(cancelar, &QPushButton::clicked, this, [] { sale::VoltarRota("", kv::shell::Json()); });
  connect(outra, &QPushButton::clicked, this, [this] {
    if (FAcao == QStringLiteral("edicao") || FAcao == QStringLiteral("visualizacao"))
      sale::VoltarRota("ROUTE/DEVOLUCAO", kv::shell::Json());
    else
      tcPrincipal->setCurrentIndex(0);
  });
  connect(swDevolucaoParcial, &QCheckBox::clicked, this, [this](bool on) { AplicarDevolucaoParcial(on); });
  connect(txtTipoDesconto, &QPushButton::clicked, this, [this] {
    txtTipoDesconto->setText(txtTipoDesconto->text() == QStringLiteral("R$") ? QStringLiteral("%") : QStringLiteral("R$"));
    RecalcularTotais();
  });
  for (auto* e : {edtDesconto, edtAcrescimo}) {
    connect(e, &QLineEdit::textEdited, this, [this] { RecalcularTotais(); });
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      e->setText(Numero(Ler(e->text())));
      RecalcularTotais();
    });
  }
  connect(cbFormaPagamento, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
    if (FAcao != QStringLiteral("edicao") && FAcao != QStringLiteral("visualizacao")) SelecionarTipoFinanceiro();
  });
  connect(swGerarNfeDevolucao, &QCheckBox::toggled, cbAcaoNfe, &QWidget::setEnabled);
  connect(btnBuscarCliente, &QPushButton::clicked, this, [this] {
    if (!amb_.SelecionarCliente) return;
    QPointer<TFrmDevolucaoCadastro> eu(this);
    amb_.SelecionarCliente([eu](const QString& id, const QString& nome, const QString&) {
      if (!eu || id.isEmpty()) return;
      eu->FClienteIdpk = id;
      eu->edtCliente->setText(nome);
    });
  });
  connect(btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarDevolucaoTap(); });
}

void TFrmDevolucaoCadastro::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  const auto texto = [&](const char* k) {
    return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
  };
  FAcao = texto("acao");
  FDevolucaoIdpk.clear();
  if (FAcao == QStringLiteral("edicao") || FAcao == QStringLiteral("visualizacao")) FDevolucaoIdpk = texto("devolucao_idpk");
}

void TFrmDevolucaoCadastro::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  if (FAcao == QStringLiteral("edicao") || FAcao == QStringLiteral("visualizacao")) {
    CarregarDevolucao();
    return;
  }
  FVendaIdpk.clear();
  FNfceIdpk.clear();
  FClienteIdpk.clear();
  edtBuscar->clear();
  tcPrincipal->setCurrentIndex(0);
  ListarVendas(true);
}

void TFrmDevolucaoCadastro::FrameExit() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
}

void TFrmDevolucaoCadastro::ListarVendas(bool limpar) {
  if (limpar) {
    FVendas.clear();
    tbVendas->setRowCount(0);
    FFimVendas = false;
  }
  std::vector<TVendaDevolucao> pagina;
  try {
    pagina = ListarVendasDevolucao(*amb_.Contexto, edtBuscar->text(), static_cast<int>(FVendas.size()), 20);
  } catch (const std::exception& e) {
    amb_.Contexto->Aviso(QStringLiteral("Não foi possível listar as vendas."), "erro", 5);
    amb_.Contexto->Registrar(e, "ListarVendas", kUnidadeFrmDevolucao);
    return;
  }
  FFimVendas = pagina.size() < 20;
  for (const auto& v : pagina) {
    const int r = tbVendas->rowCount();
    tbVendas->insertRow(r);
    auto* cli = new QTableWidgetItem(v.Cliente.isEmpty() ? QStringLiteral("Cliente não informado") : v.Cliente);
    if (v.Cliente.isEmpty()) cli->setForeground(QColor("#808080"));
    tbVendas->setItem(r, 0, cli);
    tbVendas->setItem(r, 1, new QTableWidgetItem(v.Data.toString(QStringLiteral("dd/MM/yyyy"))));
    tbVendas->setItem(r, 2, new QTableWidgetItem(v.Identificador));
    tbVendas->setItem(r, 3, new QTableWidgetItem(Moeda(v.ValorTotal)));
    FVendas.push_back(v);
  }
}

void TFrmDevolucaoCadastro::EscolherVenda(int linha) {
  if (linha < 0 || linha >= static_cast<int>(FVendas.size())) return;
  FVendaIdpk = FVendas[static_cast<size_t>(linha)].VendaIdpk;
  FNfceIdpk = FVendas[static_cast<size_t>(linha)].NfceIdpk;
  if (!amb_.AtualizarDevolucoesVenda) {
    CarregarVendaDevolucao();
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Consultando todas as devolução da venda..."));
  QPointer<TFrmDevolucaoCadastro> eu(this);
  const QString venda = FVendaIdpk;
  auto atualizar = amb_.AtualizarDevolucoesVenda;
  core::TMyThread::Anonymous([venda, atualizar] { atualizar(venda); },
                             [eu] {
                               sale::FecharAguardandoTela();
                               if (eu) eu->CarregarVendaDevolucao();
                             });
}

void TFrmDevolucaoCadastro::CarregarVendaDevolucao() {
  auto& ctx = *amb_.Contexto;
  tcPrincipal->setCurrentIndex(1);
  rcAviso->hide();
  FFormulario->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{tbItens, edtDesconto, edtAcrescimo, txtTipoDesconto, cbFormaPagamento,
                                                     cbContaFinanceira, cbCategoriaFinanceira, swGerarNfeDevolucao,
                                                     cbAcaoNfe, dtDataDevolucao, btnBuscarCliente, btnSalvar, swDevolucaoParcial})
    w->setEnabled(true);
  try {
    auto q = ctx.Ler("select ven_numero, ven_cliente_idpk, ven_cliente_nome from venda where ven_idpk = :id",
                     {{"id", sale::IdInteiro(FVendaIdpk)}});
    if (q->IsEmpty()) return;
    txtTitulo->setText(QStringLiteral("Devolução de venda") + (FNfceIdpk.isEmpty() ? QString() : QStringLiteral(" e NFC-e")));
    txtDescricaoVenda->setText(QStringLiteral("Venda ") + sale::Texto(*q, "ven_numero"));
    FClienteIdpk = sale::Texto(*q, "ven_cliente_idpk");
    edtCliente->setText(sale::Texto(*q, "ven_cliente_nome"));
    btnBuscarCliente->setVisible(FClienteIdpk.isEmpty());
    edtObservacoes->clear();
    dtDataDevolucao->setDate(ctx.Agora().date());
    edtDesconto->setText(QStringLiteral("0,00"));
    edtAcrescimo->setText(QStringLiteral("0,00"));
    txtTipoDesconto->setText(QStringLiteral("R$"));
    swGerarNfeDevolucao->setChecked(!FNfceIdpk.isEmpty());
    cbAcaoNfe->setEnabled(!FNfceIdpk.isEmpty());
    const bool anteriores = QuantidadeDevolucoesVenda(ctx, FVendaIdpk) > 0;
    swDevolucaoParcial->setChecked(anteriores);
    swDevolucaoParcial->setEnabled(!anteriores);
    cbFormaPagamento->blockSignals(true);
    cbFormaPagamento->clear();
    cbFormaPagamento->addItems({QStringLiteral("Selecionar"), QStringLiteral("Sem pagamento")});
    FTipos = ListarTiposFinanceiros(ctx);
    for (const auto& t : FTipos) cbFormaPagamento->addItem(t.Descricao);
    cbFormaPagamento->setCurrentIndex(0);
    cbFormaPagamento->blockSignals(false);
    cbContaFinanceira->clear();
    for (const auto& c : ListarContasFinanceiras(ctx)) cbContaFinanceira->addItem(c.Descricao, c.Idpk);
    cbCategoriaFinanceira->clear();
    cbCategoriaFinanceira->addItem(QStringLiteral("Selecionar"));
    for (const auto& c : ListarCategoriasFinanceiras(ctx)) cbCategoriaFinanceira->addItem(c.Descricao, c.Idpk);
    SelecionarTipoFinanceiro();
    FItens = ListarItensDevolucao(ctx, FVendaIdpk);
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível carregar a venda."), "erro", 5);
    ctx.Registrar(e, "CarregarVendaDevolucao", kUnidadeFrmDevolucao);
    return;
  }
  tbItens->setRowCount(0);
  for (size_t i = 0; i < FItens.size(); ++i) {
    const auto& it = FItens[i];
    const int r = static_cast<int>(i);
    tbItens->insertRow(r);
    tbItens->setItem(r, 0, new QTableWidgetItem(it.Nome));
    auto* q = CampoValor(tbItens, "EdtQtdeDevolver");
    tbItens->setCellWidget(r, 1, q);
    connect(q, &QLineEdit::editingFinished, this, [this, r] { ValidarQtde(r); });
    tbItens->setItem(r, 2, new QTableWidgetItem(Qtde(it.QtdeVendida)));
    tbItens->setItem(r, 3, new QTableWidgetItem(Numero(it.ValorUnitario)));
    tbItens->setItem(r, 4, new QTableWidgetItem(Moeda(it.ValorTotal)));
    tbItens->setItem(r, 5, new QTableWidgetItem(Qtde(it.QtdeDevolvida)));
  }
  AplicarDevolucaoParcial(swDevolucaoParcial->isChecked());
}

void TFrmDevolucaoCadastro::CarregarDevolucao() {
  auto& ctx = *amb_.Contexto;
  tcPrincipal->setCurrentIndex(1);
  try {
    auto q = ctx.Ler(
        "select dev_observacao, dev_valor_total, dev_total_produtos, dev_desconto_valor, dev_desconto_tipo, dev_acrescimo, "
        "dev_data_devolucao, dev_tipo, fop_descricao, ven_numero, coalesce(pes_nome_razaosocial, ven_cliente_nome) as "
        "cliente from devolucao left outer join forma_pagamento on fop_idpk = dev_forma_pagamento_idpk left outer join "
        "venda on ven_idpk = dev_venda_idpk left outer join cliente on cli_idpk = dev_cliente_idpk left outer join pessoa "
        "on pes_idpk = cli_pessoa_idpk where dev_idpk = :id",
        {{"id", db::Value(FDevolucaoIdpk)}});
    if (q->IsEmpty()) return;
    txtTitulo->setText(FAcao == QStringLiteral("edicao") ? QStringLiteral("Editando devolução")
                                                         : QStringLiteral("Visualizando devolução"));
    txtDescricaoVenda->setText(QStringLiteral("Venda ") + sale::Texto(*q, "ven_numero"));
    edtCliente->setText(sale::Texto(*q, "cliente"));
    edtObservacoes->setText(sale::Texto(*q, "dev_observacao"));
    dtDataDevolucao->setDate(q->FieldByName("dev_data_devolucao").AsDate());
    swDevolucaoParcial->setChecked(q->FieldByName("dev_tipo").AsInteger() == 2);
    txtTotalProdutos->setText(Moeda(q->FieldByName("dev_total_produtos").AsFloat()));
    edtDesconto->setText(Numero(q->FieldByName("dev_desconto_valor").AsFloat()));
    txtTipoDesconto->setText(sale::Texto(*q, "dev_desconto_tipo") == QStringLiteral("%") ? QStringLiteral("%")
                                                                                          : QStringLiteral("R$"));
    edtAcrescimo->setText(Numero(q->FieldByName("dev_acrescimo").AsFloat()));
    txtTotalDevolver->setText(Moeda(q->FieldByName("dev_valor_total").AsFloat()));
    cbFormaPagamento->blockSignals(true);
    cbFormaPagamento->clear();
    const QString forma = sale::Texto(*q, "fop_descricao");
    cbFormaPagamento->addItem(forma.isEmpty() ? QStringLiteral("Sem pagamento") : forma);
    cbFormaPagamento->blockSignals(false);
    auto itens = ctx.Ler(
        "select vei_produto_nome, vei_quantidade, vei_valor_unitario, vei_valor_total, dei_qtde_devolvida from "
        "devolucao_item join venda_itens on vei_idpk = dei_venda_itens_idpk where dei_devolucao_idpk = :id order by "
        "vei_idpk",
        {{"id", db::Value(FDevolucaoIdpk)}});
    tbItens->setRowCount(0);
    int n = 0;
    for (itens->First(); !itens->Eof(); itens->Next(), ++n) {
      tbItens->insertRow(n);
      tbItens->setItem(n, 0, new QTableWidgetItem(QString::number(n + 1) + " - " + sale::Texto(*itens, "vei_produto_nome")));
      tbItens->setItem(n, 1, new QTableWidgetItem(Qtde(itens->FieldByName("dei_qtde_devolvida").AsFloat())));
      tbItens->setItem(n, 2, new QTableWidgetItem(Qtde(itens->FieldByName("vei_quantidade").AsFloat())));
      tbItens->setItem(n, 3, new QTableWidgetItem(Numero(itens->FieldByName("vei_valor_unitario").AsFloat())));
      tbItens->setItem(n, 4, new QTableWidgetItem(Moeda(itens->FieldByName("vei_valor_total").AsFloat())));
      tbItens->setItem(n, 5, new QTableWidgetItem(Qtde(itens->FieldByName("dei_qtde_devolvida").AsFloat())));
    }
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível carregar a devolução."), "erro", 5);
    ctx.Registrar(e, "CarregarDevolucao", kUnidadeFrmDevolucao);
    return;
  }
  const bool edicao = FAcao == QStringLiteral("edicao");
  for (QWidget* w : std::initializer_list<QWidget*>{tbItens, edtDesconto, edtAcrescimo, txtTipoDesconto, cbFormaPagamento,
                                                     cbContaFinanceira, cbCategoriaFinanceira, swGerarNfeDevolucao,
                                                     cbAcaoNfe, dtDataDevolucao, btnBuscarCliente, swDevolucaoParcial})
    w->setEnabled(false);
  edtObservacoes->setEnabled(edicao);
  btnSalvar->setVisible(edicao);
  rcAviso->setVisible(edicao);
}

QLineEdit* TFrmDevolucaoCadastro::CampoQuantidade(int linha) const {
  return qobject_cast<QLineEdit*>(tbItens->cellWidget(linha, 1));
}

void TFrmDevolucaoCadastro::ValidarQtde(int linha) {
  if (linha < 0 || linha >= static_cast<int>(FItens.size())) return;
  QLineEdit* q = CampoQuantidade(linha);
  if (!q) return;
  const auto r = ValidarQtdeDevolver(q->text(), FItens[static_cast<size_t>(linha)].QtdeMaxima());
  if (!r.Aviso.isEmpty()) {
    amb_.Contexto->Aviso(r.Aviso, "aviso", 5);
    q->setText(Qtde(r.Qtde));
    q->setFocus();
    q->selectAll();
  } else if (Decimal(q->text()) != r.Qtde) {
    q->setText(Qtde(r.Qtde));
  }
  RecalcularTotais();
}

void TFrmDevolucaoCadastro::AplicarDevolucaoParcial(bool parcial) {
  for (int r = 0; r < tbItens->rowCount() && r < static_cast<int>(FItens.size()); ++r) {
    QLineEdit* q = CampoQuantidade(r);
    if (!q) continue;
    q->setEnabled(parcial);
    q->setText(parcial ? QStringLiteral("0") : Qtde(FItens[static_cast<size_t>(r)].QtdeMaxima()));
    QFont f = q->font();
    f.setBold(parcial);
    q->setFont(f);
  }
  RecalcularTotais();
}

void TFrmDevolucaoCadastro::RecalcularTotais() {
  std::vector<double> qtdes;
  for (int r = 0; r < static_cast<int>(FItens.size()); ++r) {
    QLineEdit* q = CampoQuantidade(r);
    qtdes.push_back(q ? Decimal(q->text()) : 0);
  }
  const auto t = CalcularTotaisDevolucao(FItens, qtdes, Ler(edtDesconto->text()),
                                         txtTipoDesconto->text() == QStringLiteral("%"), Ler(edtAcrescimo->text()));
  txtTotalProdutos->setText(Moeda(t.TotalProdutos));
  txtTotalDevolver->setText(Moeda(t.TotalDevolver));
}

void TFrmDevolucaoCadastro::SelecionarTipoFinanceiro() {
  const int i = cbFormaPagamento->currentIndex();
  cbContaFinanceira->setEnabled(false);
  cbCategoriaFinanceira->setEnabled(false);
  if (i <= 0) {
    txtAvisoTipo->setText(QStringLiteral("Informe um tipo financeiro de devolução!"));
    return;
  }
  if (i == 1) {
    txtAvisoTipo->setText(
        QStringLiteral("Nenhum valor será devolvido ao cliente. A devolução será registrada apenas para controle."));
    return;
  }
  const auto& t = FTipos[static_cast<size_t>(i - 2)];
  if (t.Classificacao == 88) {
    txtAvisoTipo->setText(QStringLiteral("Um vale-crédito será gerado para o cliente utilizar em compras futuras."));
    return;
  }
  txtAvisoTipo->setText(QStringLiteral("O valor da devolução será entregue em espécie diretamente ao cliente"));
  cbContaFinanceira->setEnabled(true);
  cbCategoriaFinanceira->setEnabled(true);
  QString conta = t.ContaIdpk;
  if (conta.isEmpty() && amb_.ContaCaixa) conta = amb_.ContaCaixa();
  if (!conta.isEmpty()) cbContaFinanceira->setCurrentIndex(cbContaFinanceira->findData(conta));
}

TNovaDevolucao TFrmDevolucaoCadastro::Dados() const {
  TNovaDevolucao d;
  d.VendaIdpk = FVendaIdpk;
  d.NfceIdpk = FNfceIdpk;
  d.ClienteIdpk = FClienteIdpk;
  d.DataDevolucao = dtDataDevolucao->date();
  d.Parcial = swDevolucaoParcial->isChecked();
  const int i = cbFormaPagamento->currentIndex();
  d.TipoEscolhido = i >= 1;
  if (i >= 2) {
    d.FormaPagamentoIdpk = FTipos[static_cast<size_t>(i - 2)].Idpk;
    d.Classificacao = FTipos[static_cast<size_t>(i - 2)].Classificacao;
  }
  if (cbContaFinanceira->isEnabled() && cbContaFinanceira->currentIndex() >= 0)
    d.FinanceiroContaIdpk = cbContaFinanceira->currentData().toString();
  if (cbCategoriaFinanceira->isEnabled() && cbCategoriaFinanceira->currentIndex() > 0)
    d.FinanceiroCategoriaIdpk = cbCategoriaFinanceira->currentData().toString();
  d.Observacao = edtObservacoes->text();
  d.Desconto = Ler(edtDesconto->text());
  d.DescontoPercentual = txtTipoDesconto->text() == QStringLiteral("%");
  d.Acrescimo = Ler(edtAcrescimo->text());
  for (int r = 0; r < static_cast<int>(FItens.size()); ++r) {
    QLineEdit* q = CampoQuantidade(r);
    d.Quantidades.emplace_back(FItens[static_cast<size_t>(r)].VendaItemIdpk, q ? Decimal(q->text()) : 0);
  }
  d.GerarNfe = swGerarNfeDevolucao->isChecked();
  d.AcaoNfe = cbAcaoNfe->currentIndex() == 0 ? 1 : 2;
  return d;
}

void TFrmDevolucaoCadastro::btnSalvarDevolucaoTap() {
  auto& ctx = *amb_.Contexto;
  QString id;
  try {
    if (FAcao == QStringLiteral("edicao")) {
      FServico.EditarObservacao(FDevolucaoIdpk, edtObservacoes->text());
      id = FDevolucaoIdpk;
    } else {
      id = FServico.Salvar(Dados());
    }
  } catch (const EDevolucao& e) {
    ctx.Aviso(QString::fromUtf8(e.what()), "aviso", 5);
    if (QString::fromUtf8(e.what()).contains(QStringLiteral("tipo financeiro"))) cbFormaPagamento->setFocus();
    return;
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível salvar a devolução!\r\n\r\n") + QString::fromStdString(core::MensagemOperador(e)),
              "aviso", 10);
    ctx.Registrar(e, "SalvarDevolucao", kUnidadeFrmDevolucao);
    return;
  }
  ctx.Aviso(QStringLiteral("Devolução efetuada!"), "sucesso", 5);
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOFINALIZADA", kv::shell::Json{{"devolucao_idpk", id.toStdString()}});
}

}  // namespace kv::backoffice
