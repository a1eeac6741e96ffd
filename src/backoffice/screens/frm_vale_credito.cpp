#include "backoffice/screens/frm_vale_credito.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/valor_monetario.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmValeCredito = "frame.vale.credito";


}  // namespace

TFrmValeCredito::TFrmValeCredito(TAmbienteVale amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Vale-crédito"), QStringLiteral("Buscar pelo código, cliente ou descrição..."),
                     QStringLiteral("nenhum vale-crédito foi encontrado"), kUnidadeFrmValeCredito, "Listando vales-crédito...", 30, true,
                     false},
                    parent),
      amb_(std::move(amb)) {
  setObjectName(QStringLiteral("TFrmValeCredito"));
  auto* novo = cash::Botao(QStringLiteral("Novo vale-crédito"), "btnPrimario", this);
  BarraTopo()->addWidget(novo);
  connect(novo, &QPushButton::clicked, this,
          [] { sale::AbrirRotaTela("ROUTE/VALECREDITOCADASTRO", kv::shell::Json{{"acao", "insercao"}}); });
  auto* cab = new QWidget(this);
  auto* h = new QHBoxLayout(cab);
  h->setContentsMargins(8, 4, 8, 4);
  h->addWidget(Celula(QStringLiteral("Código"), cab, 150));
  h->addWidget(Celula(QStringLiteral("Data"), cab, 100));
  h->addWidget(Celula(QStringLiteral("Cliente"), cab), 1);
  h->addWidget(Celula(QStringLiteral("Valor"), cab, 120, Qt::AlignRight | Qt::AlignVCenter));
  h->addWidget(Celula(QStringLiteral("Utilizado"), cab, 120, Qt::AlignRight | Qt::AlignVCenter));
  h->addWidget(Celula(QStringLiteral("Status"), cab, 110, Qt::AlignCenter));
  h->addWidget(Celula(QStringLiteral("Ações"), cab, 96, Qt::AlignCenter));
  cab->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; font-weight: 600; }"));
  AcimaLista()->addWidget(cab);
}

void TFrmValeCredito::AoEntrar() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Vale-crédito"));
}

QStringList TFrmValeCredito::CodigosListados() const {
  QStringList r;
  for (QWidget* w : Itens()) r << w->property("codigo").toString();
  return r;
}

int TFrmValeCredito::ListarPagina(int pular, int quantidade) {
  const auto linhas = ListarValesCredito(ctx_, CampoBusca()->text(), pular, quantidade);
  for (const auto& d : linhas) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("cardValeCredito"));
    card->setProperty("codigo", d.Codigo);
    card->setMinimumHeight(50);
    card->setStyleSheet(QStringLiteral("#cardValeCredito { background: white; border-bottom: 1px solid #E5E7EB; }"));
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(8, 2, 8, 2);
    h->addWidget(Celula(d.Codigo, card, 150));
    h->addWidget(Celula(d.Data.toString(QStringLiteral("dd/MM/yyyy")), card, 100));
    auto* cli = Celula(d.Cliente.isEmpty() ? QStringLiteral("Qualquer cliente") : d.Cliente, card);
    if (d.Cliente.isEmpty()) cli->setStyleSheet(QStringLiteral("color: #808080;"));
    h->addWidget(cli, 1);
    h->addWidget(Celula(Moeda(d.Valor), card, 120, Qt::AlignRight | Qt::AlignVCenter));
    h->addWidget(Celula(Moeda(d.Utilizado), card, 120, Qt::AlignRight | Qt::AlignVCenter));
    auto* tag = Celula(d.Status, card, 110, Qt::AlignCenter);
    tag->setFixedHeight(25);
    tag->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; font-size: 9pt; font-weight: 600;")
                           .arg(d.Status == QStringLiteral("DISPONÍVEL") ? "#52C41A"
                                : d.Status == QStringLiteral("PARCIAL")  ? "#FAAD14"
                                                                         : "#8C8C8C"));
    h->addWidget(tag);
    auto* acoes = new QWidget(card);
    acoes->setFixedWidth(96);
    auto* ha = new QHBoxLayout(acoes);
    ha->setContentsMargins(0, 0, 0, 0);
    auto* imprimir = cash::BotaoIcone(QStringLiteral("bo-imprimir"), QColor("#1D39C4"), QStringLiteral("Imprimir"), 40, acoes);
    auto* editar = cash::BotaoIcone(QStringLiteral("bo-editar"), QColor("#1D39C4"), QStringLiteral("Editar"), 40, acoes);
    ha->addWidget(imprimir);
    ha->addWidget(editar);
    h->addWidget(acoes);
    const std::string id = d.Idpk.toStdString();
    connect(imprimir, &QPushButton::clicked, this,
            [id] { sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "vale"}, {"idpk", id}}); });
    connect(editar, &QPushButton::clicked, this, [id] {
      sale::AbrirRotaTela("ROUTE/VALECREDITOCADASTRO", kv::shell::Json{{"acao", "edicao"}, {"vale_idpk", id}});
    });
    AdicionarItem(card);
  }
  return static_cast<int>(linhas.size());
}

TFrmValeCreditoCadastro::TFrmValeCreditoCadastro(TAmbienteVale amb, QWidget* parent) : TFrmPai(parent), amb_(std::move(amb)) {
  setObjectName(QStringLiteral("TFrmValeCreditoCadastro"));
  auto* cancelar = cash::Botao(QStringLiteral("Cancelar"), "btnSecundario", this);
  sale::CabecalhoTela(Conteudo(), this, QStringLiteral("Novo vale-crédito"), {cancelar});
  auto* hc = new QHBoxLayout();
  edtCliente = sale::CampoTexto(this, "edtCliente");
  edtCliente->setReadOnly(true);
  edtCliente->setPlaceholderText(QStringLiteral("Clique em buscar para adicionar um cliente..."));
  auto* rotuloCliente = sale::CampoRotulado(this, QStringLiteral("Cliente"), edtCliente);
  rotuloCliente->setToolTip(QStringLiteral("Ao não informar um cliente, o vale poderá ser utilizado em em qualquer venda de "
                                           "qualquer cliente. Ao definir um cliente específico, o vale só servirá para as "
                                           "compras deste cliente."));
  btnBuscarCliente = cash::Botao(QStringLiteral("Buscar"), "btnSecundario", this);
  hc->addWidget(rotuloCliente, 1);
  hc->addWidget(btnBuscarCliente, 0, Qt::AlignBottom);
  Conteudo()->addLayout(hc);
  edtValorCredito = sale::CampoTexto(this, "edtValorCredito", 20);
  edtValorCredito->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), edtValorCredito));
  edtValorCredito->setAlignment(Qt::AlignRight);
  Conteudo()->addWidget(sale::CampoRotulado(this, QStringLiteral("Valor crédito"), edtValorCredito, true));
  edtDescricao = sale::CampoTexto(this, "edtDescricao", 2000);
  Conteudo()->addWidget(sale::CampoRotulado(this, QStringLiteral("Descrição"), edtDescricao));
  edtDataInsercao = sale::CampoTexto(this, "edtDataInsercao");
  edtDataInsercao->setEnabled(false);
  Conteudo()->addWidget(sale::CampoRotulado(this, QStringLiteral("Data inserção"), edtDataInsercao));
  Conteudo()->addStretch();
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  auto* salvar = cash::Botao(QStringLiteral("Salvar"), "btnPrimario", this);
  rodape->addWidget(salvar);
  Conteudo()->addLayout(rodape);
  connect(cancelar, &QPushButton::clicked, this, [] { sale::VoltarRota("", kv::shell::Json()); });
  connect(salvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
  connect(edtValorCredito, &QLineEdit::returnPressed, this, [this] { btnSalvarClick(); });
  connect(edtValorCredito, &QLineEdit::editingFinished, this, [this] {
    const auto v = core::LerValorMonetario(edtValorCredito->text().trimmed().toStdString());
    edtValorCredito->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", v.Valido ? v.Valor : 0)));
  });
  connect(btnBuscarCliente, &QPushButton::clicked, this, [this] {
    if (!amb_.SelecionarCliente) return;
    QPointer<TFrmValeCreditoCadastro> eu(this);
    amb_.SelecionarCliente([eu](const QString& id, const QString& nome, const QString&) {
      if (!eu || id.isEmpty()) return;
      eu->FClienteIdpk = id;
      eu->edtCliente->setText(nome);
    });
  });
}

void TFrmValeCreditoCadastro::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  const auto texto = [&](const char* k) {
    return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
  };
  FAcao = texto("acao");
  if (FAcao == QStringLiteral("edicao")) FValeIdpk = texto("vale_idpk");
  if (FAcao == QStringLiteral("cliente_cadastrado")) FClienteIdpk = texto("cliente_idpk");
}

void TFrmValeCreditoCadastro::FrameEnter() {
  auto& ctx = *amb_.Contexto;
  const bool edicao = FAcao == QStringLiteral("edicao");
  if (FAcao == QStringLiteral("insercao")) {
    FClienteIdpk.clear();
    FValeIdpk.clear();
    edtCliente->clear();
    edtValorCredito->setText(QStringLiteral("0,00"));
    edtDescricao->clear();
    edtDataInsercao->setText(ctx.Agora().date().toString(QStringLiteral("dd/MM/yyyy")));
  }
  if (edicao) {
    try {
      auto q = ctx.Ler(
          "select vac_data_insercao, vac_cliente_idpk, vac_observacao, vac_valor, pes_nome_razaosocial from vale_credito "
          "left outer join cliente on cli_idpk = vac_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk "
          "where vac_idpk = :id and vac_empresa_idpk = :empresa",
          {{"id", db::Value(FValeIdpk)}, {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
      if (!q->IsEmpty()) {
        edtDataInsercao->setText(q->FieldByName("vac_data_insercao").AsDate().toString(QStringLiteral("dd/MM/yyyy")));
        FClienteIdpk = sale::Texto(*q, "vac_cliente_idpk");
        edtCliente->setText(sale::Texto(*q, "pes_nome_razaosocial"));
        edtDescricao->setText(sale::Texto(*q, "vac_observacao"));
        edtValorCredito->setText(
            QString::fromStdString(core::FormatFloat("###,###,###,##0.00", q->FieldByName("vac_valor").AsFloat())));
      }
    } catch (const std::exception& e) {
      ctx.Registrar(e, "CarregarValeCredito", kUnidadeFrmValeCredito);
    }
  } else if (FAcao == QStringLiteral("cliente_cadastrado") && !FClienteIdpk.isEmpty()) {
    try {
      auto q = ctx.Ler("select pes_nome_razaosocial from cliente left outer join pessoa on pes_idpk = cli_pessoa_idpk where "
                       "cli_idpk = :id",
                       {{"id", sale::IdOuNulo(FClienteIdpk)}});
      edtCliente->setText(q->IsEmpty() ? QString() : sale::Texto(*q, "pes_nome_razaosocial"));
      if (q->IsEmpty()) FClienteIdpk.clear();
    } catch (const std::exception& e) {
      ctx.Registrar(e, "CarregarNomeCliente", kUnidadeFrmValeCredito);
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{edtValorCredito, btnBuscarCliente}) w->setEnabled(!edicao);
}

void TFrmValeCreditoCadastro::btnSalvarClick() {
  auto& ctx = *amb_.Contexto;
  try {
    if (FAcao == QStringLiteral("edicao"))
      EditarValeCredito(ctx, FValeIdpk, edtDescricao->text());
    else
      SalvarValeCredito(ctx, FClienteIdpk, edtValorCredito->text(), edtDescricao->text());
  } catch (const EValeCredito& e) {
    ctx.Aviso(QString::fromUtf8(e.what()), "aviso", 5);
    edtValorCredito->setFocus();
    edtValorCredito->selectAll();
    return;
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível salvar o vale-crédito!\r\n\r\n") + QString::fromStdString(core::MensagemOperador(e)),
              "erro", 6);
    ctx.Registrar(e, "SalvarValeCredito", kUnidadeFrmValeCredito);
    return;
  }
  if (!amb_.EnviarVales) {
    sale::VoltarRota("", kv::shell::Json());
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Enviando vale-crédito... Aguarde!"));
  auto enviado = std::make_shared<bool>(false);
  auto enviar = amb_.EnviarVales;
  QPointer<TFrmValeCreditoCadastro> eu(this);
  core::TMyThread::Anonymous([enviado, enviar] { *enviado = enviar(); },
                             [eu, enviado] {
                               sale::FecharAguardandoTela();
                               if (eu && !*enviado)
                                 eu->amb_.Contexto->Aviso(QStringLiteral("Dispositivo sem conexão de internet.\r\nNão foi "
                                                                         "possível sincronizar o vale-crédito!"),
                                                          "aviso", 6);
                               sale::VoltarRota("", kv::shell::Json());
                             });
}

}  // namespace kv::backoffice
