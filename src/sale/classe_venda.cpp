/*
 * Runs a counter sale from its start to its finish or cancellation, keeping its state in object
 * fields and in a row of the local `venda` table. A start clears the fields, takes a fresh
 * negative id, removes what was left under that id and inserts the row; loading an order takes
 * over the order's own id instead. Finishing closes the row, checks the payments, posts the cash
 * lines through `TCaixa` and lowers the stock in one transaction, so a step that raises undoes the
 * ones before it. The id and key of the open sale are published under a lock shared with the
 * upload. The static methods at the end delete local rows that are empty or already have a server
 * copy.
 */
#include "sale/classe_venda.h"
#include "sale/numeracao_provisoria.h"
#include "sale/contexto_programa.h"

#include <stdexcept>
#include <vector>

#include "core/db/db_error.h"
#include "core/mensagens_erro.h"
#include "sale/arredondamento.h"
#include "sale/estoque_venda.h"
#include "sale/classe_caixa.h"
#include "sale/rateio.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeClasseVenda = "classe.venda";

// Status and finishing date are read together because the status alone does not prove a finish:
// `FinalizarVenda` takes a sale as finished before only when it also has `ven_data_venda`.
constexpr const char* kSqlSituacaoVenda = "select ven_status, ven_data_venda from venda where ven_idpk = :id";

// Closing the sale; an order being edited keeps its order date. The finish is also marked as a change
// to send: an order loaded here whose mark could not be written keeps the sent mark of its last upload,
// and its finish would never reach the server.
std::string SqlFecharVenda(bool editandoPedido) {
  // A new row starts as a 'pedido' with `ven_data_pedido` filled by `InserirLinhaVenda`, so a
  // plain counter sale has to clear that date here. The flag therefore gives two different
  // statements, and code that prepares one ahead must pass the same flag as the code that runs it.
  return std::string(
             "update venda set ven_status = 'Finalizada', ven_tipo = :tipo, ven_data_venda = :agora, ven_data = :hoje, "
             "ven_hora = :hora, ven_caixa_idpk = :caixa, sincronizacao = 1, ven_ultima_alteracao = :agora") +
         (editandoPedido ? "" : ", ven_data_pedido = null") + " where ven_idpk = :id";
}

// Payments whose `situacao` is not 'A' do not count. With no active payment the sum is null, not a
// missing row.
constexpr const char* kSqlPagamentoCompleto =
    "select ven_valor_total, (select sum(vfp_forma_pagamento_valor) from venda_forma_pagamento where "
    "vfp_venda_idpk = ven_idpk and situacao = 'A') as pago from venda where ven_idpk = :id";

// Spaces around the number are accepted, so " -3 " gives -3. Empty text or text that is not a
// whole number raises, which stops a statement from running with a wrong id.
qint64 ParaId(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Identificador de venda invalido: " + id.toStdString());
  return v;
}

// The text form can raise while the parameters are being built, before the statement reaches the
// database; callers that must not raise keep it inside their try block.
db::Value Id(const QString& id) { return db::Value(static_cast<long long>(ParaId(id))); }
db::Value Id(qint64 id) { return db::Value(static_cast<long long>(id)); }

// Null and empty text both mean that nothing is linked. A stored 0 is not empty for this test.
bool Vazio(const db::Field& f) { return f.IsNull() || f.AsString().empty(); }

// The operator's words for a failure (the raw cause is logged by the caller).
QString Msg(const std::exception& e) { return QString::fromStdString(core::MensagemOperador(e)); }

}  // namespace

// A code outside 1 to 4, 0 and negative ones included, reads as approved and so gives no
// restriction.
TSituacaoCliente SituacaoClientePorCodigo(int codigo) {
  switch (codigo) {
    case 1: return TSituacaoCliente::scEmObservacao;
    case 2: return TSituacaoCliente::scBloqueado;
    case 3: return TSituacaoCliente::scInativo;
    case 4: return TSituacaoCliente::scSpc;
    default: return TSituacaoCliente::scAprovado;
  }
}

// Hands over the id and key as they are at that moment, so it has to run after both are set or
// both are cleared; a sale object without `PublicarIdpk` leaves the published sale alone.
void TVenda::Publicar() const {
  if (PublicarIdpk) PublicarVendaAberta(VendaIdpk, IdEmpotente);
}

// An object that does not publish gets a lock that owns nothing, so callers treat both cases
// alike. The mutex is not recursive: a thread that holds it must not call this again, or it would
// block on itself.
std::unique_lock<std::mutex> TVenda::TravarPublicacao() const {
  if (!PublicarIdpk) return {};
  return std::unique_lock<std::mutex>(kv::sync::TravaVendaAberta());
}

// Publishing comes before the unlock, so a thread waiting for the lock finds the new sale already
// published. The ownership test is needed because unlocking a lock that owns nothing raises.
void TVenda::PublicarELiberar(std::unique_lock<std::mutex>& trava) const {
  Publicar();
  if (trava.owns_lock()) trava.unlock();
}

// `caixa` may be null, and the uses of it below test for that. Clearing here reads the seller and
// price table from the session as it is at construction; a later start or load reads them again.
TVenda::TVenda(ContextoVenda& contexto, TCaixa* caixa) : ctx_(contexto), caixa_(caixa) { LimparDadosVenda(); }

// ---------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------

void TVenda::LimparDadosVenda() {
  PublicarAoSair publicar{*this};
  VendaIdpk.clear();
  IdEmpotente.clear();
  NfceIdpk.clear();
  NfceIdEmpotente.clear();
  VendaNumero.clear();
  ClienteIdpk.clear();
  ClienteNomeDoc.clear();
  OrigemIdpk.clear();
  // The seller goes back to the logged user rather than to empty, so a loaded order that names no
  // seller ends up with the operator.
  VendedorIdpk = ctx_.Sessao.UsuarioIdpk;
  VendedorNome = ctx_.Sessao.UsuarioNome;
  // `TransformandoPedidoParaVenda` and `ModoFechamento` are not part of this reset and keep their
  // values through it.
  ClienteInformado = JaPediuConsumidor = TabelaPrecoCliente = false;
  ExistePagamentoAntecipado = ExisteCrediario = ExisteValeCredito = false;
  EditandoPedido = VendaParcial = false;
  ClienteSituacao = TSituacaoCliente::scAprovado;
  OrdemProduto = 0;
  // A price table that comes from the session counts as the seller's. Without one, both the id and
  // the flag stay off, and the starts skip filling the table.
  TabelaPrecoIdpk = ctx_.Sessao.TabelaPrecoIdpk;
  TabelaPrecoVendedor = !TabelaPrecoIdpk.isEmpty();
  ValorTotalVenda = ValorTotalDescontoReais = ValorTotalPago = ValorTotalProdutos = 0;
  ValorTotalFrete = ValorTotalSeguro = ValorTotalOutrasDespesas = 0;
}

// Gives one less than the lowest negative id found in the sales or in the rows that hang from
// them, so that orphaned lines do not slip into a new sale. With a sale at -3 and a leftover item
// at -5 the next id is -6; with no negative id it is -1. The id is not reserved, so the insert's
// transaction checks it again.
QString TVenda::ProximoIdpkLocal() {
  auto q = ctx_.Ler(
      "select min(m) as menor_idpk from ("
      " select min(ven_idpk) as m from venda where ven_idpk < 0"
      " union all select min(vei_venda_idpk) from venda_itens where vei_venda_idpk < 0"
      " union all select min(vfp_venda_idpk) from venda_forma_pagamento where vfp_venda_idpk < 0"
      " union all select min(ita_venda_idpk) from item_adicional where ita_venda_idpk < 0) x");
  const db::Field& f = q->FieldByName("menor_idpk");
  if (f.IsNull()) return QStringLiteral("-1");
  return QString::number(f.AsLargeInt() - 1);
}

// Frees a new id before its row is inserted, and must run in the same transaction as that insert.
// An id already in `venda` is refused with a toast and an exception, because the deletions below
// would otherwise strip a real sale of its items and payments. Failures are raised on after
// logging, so that the insert does not follow a half-done clean-up.
void TVenda::VerificaRegistrosVinculadosIdpkVenda(const QString& AVendaIdpk) {
  auto existe = ctx_.Escrever("select 1 from venda where ven_idpk = :id", {{"id", Id(AVendaIdpk)}});
  if (!existe->IsEmpty()) {
    ctx_.Aviso(QStringLiteral("Não foi possível iniciar a venda!\r\n\r\nErro: O ven_idpk ") + AVendaIdpk +
                   QStringLiteral(" calculado para a nova venda já está em uso."),
               "erro", 5);
    throw std::runtime_error(
        QStringLiteral("O identificador %1 calculado para a nova venda já está em uso.").arg(AVendaIdpk).toStdString());
  }
  try {
    ctx_.ExecInTransaction([&] {
      // An NFC-e of an earlier sale may still point at this reused id. Left linked, it would be
      // taken for the new sale's note and `CancelarVendaEmAndamento` would refuse to cancel.
      ctx_.Escrever("update nfce set nof_origem_id = null where nof_origem_id = :id",
                    {{"id", db::Value(AVendaIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "VerificaRegistrosVinculadosIdpkVenda", kUnidadeClasseVenda);
    throw;
  }
  RemoverItensEFormaPgtoVenda(AVendaIdpk);
}

// Deletes from the leaves up: instalments and charge movements are reachable only through the ids
// held in the payment rows, so those rows go last. It opens no transaction and relies on the
// caller's, without which a failure half-way would leave payments with some of their parts gone.
void TVenda::ExcluirPagamentosLocais(const QString& AVendaIdpk) {
  // Each payment with its instalments and the card or PIX movement of its charge.
  auto pagamentos = ctx_.Escrever(
      "select vfp_idpk, vfp_antecipado_cartao_idpk, vfp_antecipado_pix_idpk from venda_forma_pagamento "
      "where vfp_venda_idpk = :venda",
      {{"venda", Id(AVendaIdpk)}});
  for (pagamentos->First(); !pagamentos->Eof(); pagamentos->Next()) {
    const db::Value vfp(static_cast<long long>(pagamentos->FieldByName("vfp_idpk").AsLargeInt()));
    ctx_.Escrever("delete from venda_forma_pagamento_parcela where vpp_venda_forma_pagamento_idpk = :vfp",
                  {{"vfp", vfp}});
    const db::Field& cartao = pagamentos->FieldByName("vfp_antecipado_cartao_idpk");
    if (!Vazio(cartao))
      ctx_.Escrever("delete from financeiro_movimento_cartao where fmc_idpk = :id",
                    {{"id", db::Value(static_cast<long long>(cartao.AsLargeInt()))}});
    const db::Field& pix = pagamentos->FieldByName("vfp_antecipado_pix_idpk");
    if (!Vazio(pix))
      ctx_.Escrever("delete from financeiro_movimento_pix where fmp_idpk = :id",
                    {{"id", db::Value(static_cast<long long>(pix.AsLargeInt()))}});
  }
  ctx_.Escrever("delete from venda_forma_pagamento where vfp_venda_idpk = :venda", {{"venda", Id(AVendaIdpk)}});
}

// Removes what hangs from a sale but not the `venda` row itself. Failures are logged under
// "RemoveItensEFormaPgtoVenda", a spelling that differs from the method's, and then raised on to
// undo the caller's work too.
void TVenda::RemoverItensEFormaPgtoVenda(const QString& AVendaIdpk) {
  try {
    ctx_.ExecInTransaction([&] {
      ExcluirPagamentosLocais(AVendaIdpk);
      ctx_.Escrever("delete from item_adicional where ita_venda_idpk = :venda", {{"venda", Id(AVendaIdpk)}});
      ctx_.Escrever("delete from venda_itens where vei_venda_idpk = :venda", {{"venda", Id(AVendaIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RemoveItensEFormaPgtoVenda", kUnidadeClasseVenda);
    throw;
  }
}

// Writes the row of a new sale as a pending 'pedido' with total 0, marked to be sent. `origem` is
// read only for a partial sale, whose customer columns come from that order. It must run inside
// the caller's transaction, after the id has been freed.
void TVenda::InserirLinhaVenda(const QString& id, bool parcial, const QString& origem) {
  // The clock is read once for the row, so its date, time and last change agree even when the
  // insert happens around midnight.
  const QDateTime agora = ctx_.Agora();
  // Not the id: local ids start again at -1 once the server has numbered the earlier sales, so the id
  // as the number would print the same number on the receipts of two sales; a never-repeating number.
  const QString numero = QString::number(ProximoNumeroProvisorio(ctx_));
  const QString chave = NovoGuid();
  // The key is what later pairs this local row with the server's copy in
  // `ExcluirVendasComIdpkNegativo`. A key of another length stops the start before anything is
  // inserted.
  if (chave.size() != 32) throw std::runtime_error("Não foi possível gerar o identificador da venda.");
  if (!parcial) {
    ctx_.Escrever(
        "insert into venda (ven_idpk, ven_idempotente, ven_numero, ven_empresa_idpk, sincronizacao, "
        "erro_sincronizacao, ven_tipo, ven_data, ven_data_pedido, ven_hora, ven_status, ven_valor_total, "
        "ven_desconto_tipo, ven_desconto_valor, ven_ultima_alteracao, ven_vendedor_idpk, ven_vendedor_nome, "
        "ven_usuario_idpk, ven_usuario) values (:ven_idpk, :ven_idempotente, :ven_numero, :ven_empresa_idpk, 1, "
        "null, 'pedido', :ven_data, :agora, :ven_hora, 'Pendente', 0, '$', 0, :agora, :usuario_idpk, "
        ":usuario_nome, :usuario_idpk, :usuario_nome)",
        {{"ven_idpk", Id(id)},
         {"ven_idempotente", db::Value(chave)},
         {"ven_numero", db::Value(numero)},
         {"ven_empresa_idpk", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
         {"ven_data", db::Value(agora.date())},
         {"agora", db::Value(agora)},
         {"ven_hora", db::Value(agora.time())},
         {"usuario_idpk", IdOuNulo(ctx_.Sessao.UsuarioIdpk)},
         {"usuario_nome", db::Value(ctx_.Sessao.UsuarioNome)}});
  } else {
    auto pedido = ctx_.Escrever("select 1 from venda where ven_idpk = :id", {{"id", Id(origem)}});
    // Without the order the partial sale would start from nothing, its lines taken from no order.
    if (pedido->IsEmpty()) throw std::runtime_error("Pedido de origem não encontrado: " + origem.toStdString());
    // The customer and catalogue columns are copied from the order as they are.
    ctx_.Escrever(
        "insert into venda (ven_idpk, ven_idempotente, ven_numero, ven_empresa_idpk, sincronizacao, "
        "erro_sincronizacao, ven_tipo, ven_data, ven_data_pedido, ven_hora, ven_status, ven_valor_total, "
        "ven_desconto_tipo, ven_desconto_valor, ven_ultima_alteracao, ven_vendedor_idpk, ven_vendedor_nome, "
        "ven_origem, ven_origem_id, ven_cliente_idpk, ven_cliente_nome, ven_cliente_apelido, "
        "ven_cliente_documento, ven_cliente_cep, ven_cliente_logradouro, ven_cliente_logradouro_numero, "
        "ven_cliente_complemento, ven_cliente_bairro, ven_cliente_cidade_idpk, ven_cliente_cidade, ven_cliente_uf, "
        "ven_cliente_pais_codigo, ven_cliente_consumidorfinal, ven_cliente_responsavel, ven_cliente_fone, "
        "ven_cliente_email, ven_catalogo_forma_recebimento, ven_catalogo_pagar_entrega) "
        "select :ven_idpk, :ven_idempotente, :ven_numero, :ven_empresa_idpk, 1, null, 'pedido', :ven_data, :agora, "
        ":ven_hora, 'Pendente', 0, '$', 0, :agora, :usuario_idpk, :usuario_nome, 1, :origem_texto, "
        "ven_cliente_idpk, ven_cliente_nome, ven_cliente_apelido, ven_cliente_documento, ven_cliente_cep, "
        "ven_cliente_logradouro, ven_cliente_logradouro_numero, ven_cliente_complemento, ven_cliente_bairro, "
        "ven_cliente_cidade_idpk, ven_cliente_cidade, ven_cliente_uf, ven_cliente_pais_codigo, "
        "ven_cliente_consumidorfinal, ven_cliente_responsavel, ven_cliente_fone, ven_cliente_email, "
        "ven_catalogo_forma_recebimento, ven_catalogo_pagar_entrega from venda where ven_idpk = :origem",
        {{"ven_idpk", Id(id)},
         {"ven_idempotente", db::Value(chave)},
         {"ven_numero", db::Value(numero)},
         {"ven_empresa_idpk", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
         {"ven_data", db::Value(agora.date())},
         {"agora", db::Value(agora)},
         {"ven_hora", db::Value(agora.time())},
         {"usuario_idpk", IdOuNulo(ctx_.Sessao.UsuarioIdpk)},
         {"usuario_nome", db::Value(ctx_.Sessao.UsuarioNome)},
         {"origem_texto", db::Value(origem.trimmed())},
         {"origem", Id(origem)}});
  }
  // Reached only when the insert passed, but the transaction is still open. The number therefore
  // waits in `NumeroNovo_` until the caller has committed, and the caller clears `IdEmpotente` if
  // the commit fails.
  IdEmpotente = chave;
  NumeroNovo_ = numero;
}

// Does not raise when the row cannot be written: the failure is logged and the caller recognises
// it by an empty `VendaIdpk`. The publication lock is taken before the transaction begins.
void TVenda::IniciarNovaVenda() {
  // The row is written and the sale published under one hold of the publication lock.
  auto trava = TravarPublicacao();
  // Declared after the lock, so on an early return it is destroyed first, while the lock is still
  // held.
  PublicarAoSair publicar{*this};
  LimparDadosVenda();
  VendaIdpk = ProximoIdpkLocal();
  try {
    // The clean-up of the new id and the insert commit together.
    ctx_.ExecInTransaction([&] {
      VerificaRegistrosVinculadosIdpkVenda(VendaIdpk);
      InserirLinhaVenda(VendaIdpk, false, {});
    });
    VendaNumero = NumeroNovo_;
    VendedorIdpk = ctx_.Sessao.UsuarioIdpk;
    VendedorNome = ctx_.Sessao.UsuarioNome;
  } catch (const std::exception& e) {
    VendaIdpk.clear();
    VendaNumero.clear();
    IdEmpotente.clear();
    TransformandoPedidoParaVenda = false;
    ctx_.Registrar(e, "IniciarNovaVenda", kUnidadeClasseVenda);
    return;
  }
  // The lock is let go as soon as the committed sale is published; the price table is filled
  // without it, so that other threads do not wait for that work.
  PublicarELiberar(trava);
  TransformandoPedidoParaVenda = false;
  // The last argument is forced to false when the table is the seller's, so the two origins are
  // not both passed as true. A session with table 7 gives (7, true, false).
  if (!TabelaPrecoIdpk.isEmpty())
    PreencherTabelaPrecoVenda(TabelaPrecoIdpk, TabelaPrecoVendedor, TabelaPrecoVendedor ? false : TabelaPrecoCliente);
}

// Starts a sale that takes part of an existing order. An order that is missing, or an origin id
// that is not a number, raises inside the transaction, so the start is undone and `VendaIdpk` ends
// up empty, as in `IniciarNovaVenda`.
void TVenda::IniciarNovaVendaParcial(const QString& AOrigemIdpk) {
  // The row is written and the sale published under one hold of the publication lock.
  auto trava = TravarPublicacao();
  PublicarAoSair publicar{*this};
  LimparDadosVenda();
  VendaIdpk = ProximoIdpkLocal();
  try {
    ctx_.ExecInTransaction([&] {
      VerificaRegistrosVinculadosIdpkVenda(VendaIdpk);
      InserirLinhaVenda(VendaIdpk, true, AOrigemIdpk);
    });
  } catch (const std::exception& e) {
    VendaIdpk.clear();
    VendaNumero.clear();
    IdEmpotente.clear();
    ctx_.Registrar(e, "IniciarNovaVendaParcial", kUnidadeClasseVenda);
    return;
  }
  PublicarELiberar(trava);
  VendaNumero = NumeroNovo_;
  // The link to the order is kept in the object only after the commit, so a failed start does not
  // leave a sale marked as partial.
  OrigemIdpk = AOrigemIdpk;
  VendaParcial = true;
  VendedorIdpk = ctx_.Sessao.UsuarioIdpk;
  VendedorNome = ctx_.Sessao.UsuarioNome;
  if (!TabelaPrecoIdpk.isEmpty())
    PreencherTabelaPrecoVenda(TabelaPrecoIdpk, TabelaPrecoVendedor, TabelaPrecoVendedor ? false : TabelaPrecoCliente);
  TransformandoPedidoParaVenda = false;
  // Runs last, when the row already carries the customer copied from the order.
  VerificarSituacaoClienteVenda();
}

// Makes a stored order the open sale under its own id, without inserting a row. An unknown id
// returns quietly with the fields cleared and `VendaIdpk` empty, while an id that is not a number
// raises to the caller, since the reads are outside the try block.
void TVenda::CarregaPedidoNaVenda(const QString& APedidoIdpk) {
  // The order becomes the open sale under the publication lock: an upload never reads it between.
  auto trava = TravarPublicacao();
  PublicarAoSair publicar{*this};
  LimparDadosVenda();
  auto q = ctx_.Ler(
      "select ven_idempotente, ven_numero, ven_vendedor_idpk, ven_vendedor_nome, ven_cliente_idpk, ven_origem_id, "
      "ven_origem, ven_cliente_nome, ven_cliente_documento, ven_tabela_preco_idpk, ven_total_frete, "
      "ven_total_seguro, ven_total_despesas_acessorias from venda where ven_idpk = :id",
      {{"id", Id(APedidoIdpk)}});
  // An order id without a row does not become the open sale: every item would then be written under
  // a sale that does not exist and be lost at the finish.
  if (q->IsEmpty()) return;
  VendaIdpk = APedidoIdpk.trimmed();
  IdEmpotente = Texto(*q, "ven_idempotente");
  PublicarELiberar(trava);
  VendaNumero = Texto(*q, "ven_numero");
  EditandoPedido = true;
  TransformandoPedidoParaVenda = true;
  ValorTotalFrete = Arredondar2(q->FieldByName("ven_total_frete").AsFloat());
  ValorTotalSeguro = Arredondar2(q->FieldByName("ven_total_seguro").AsFloat());
  ValorTotalOutrasDespesas = Arredondar2(q->FieldByName("ven_total_despesas_acessorias").AsFloat());
  // This is the pair that `InserirLinhaVenda` writes for a partial sale, so such a sale regains
  // its link to the order when it is loaded again.
  if (q->FieldByName("ven_origem").AsInteger() == 1 && !Texto(*q, "ven_origem_id").isEmpty()) {
    OrigemIdpk = Texto(*q, "ven_origem_id");
    VendaParcial = true;
  }
  // An order's upload writes "none" as 0 in its id columns, and the server's copy comes back so: an id
  // of 0 names no seller, customer or price table.
  const auto informado = [&](const char* coluna) {
    const QString t = Texto(*q, coluna).trimmed();
    return !t.isEmpty() && t != QLatin1String("0");
  };
  // Without a seller in the order, the session's user set by the clear remains.
  if (informado("ven_vendedor_idpk")) {
    VendedorIdpk = Texto(*q, "ven_vendedor_idpk");
    VendedorNome = Texto(*q, "ven_vendedor_nome");
  }
  // There are three outcomes: a customer id gives a registered customer, shown by name or, without
  // one, by document; a name with no id (or id 0) gives an informed customer with an empty
  // `ClienteIdpk`; neither gives no customer.
  const QString nome = Texto(*q, "ven_cliente_nome");
  if (informado("ven_cliente_idpk")) {
    ClienteIdpk = Texto(*q, "ven_cliente_idpk");
    ClienteInformado = true;
    ClienteNomeDoc = nome.isEmpty() ? Texto(*q, "ven_cliente_documento") : nome;
  } else if (!nome.isEmpty()) {
    ClienteIdpk.clear();
    ClienteInformado = true;
    ClienteNomeDoc = nome;
  } else {
    ClienteIdpk.clear();
    ClienteNomeDoc.clear();
    ClienteInformado = false;
  }
  JaPediuConsumidor = true;
  const QString tabela = Texto(*q, "ven_tabela_preco_idpk");
  // The row keeps the table but not where it came from, so the origin is worked out by comparison,
  // the customer's table first. If the order, customer and seller all have table 4, only
  // `TabelaPrecoCliente` is set; if neither matches, the table is kept with both flags off. An
  // order without a table keeps the session's.
  if (informado("ven_tabela_preco_idpk")) {
    TabelaPrecoIdpk = tabela;
    TabelaPrecoVendedor = TabelaPrecoCliente = false;
    if (!ClienteIdpk.isEmpty()) {
      auto c = ctx_.Ler("select cli_tabela_preco_idpk from cliente where cli_idpk = :id", {{"id", Id(ClienteIdpk)}});
      if (!c->IsEmpty() && Texto(*c, "cli_tabela_preco_idpk") == tabela) TabelaPrecoCliente = true;
    }
    if (!TabelaPrecoCliente && !VendedorIdpk.isEmpty()) {
      auto u = ctx_.Ler(
          "select use_tabela_preco_idpk from usuario_empresa where use_usuario_idpk = :usuario "
          "and use_empresa_idpk = :empresa",
          {{"usuario", Id(VendedorIdpk)}, {"empresa", IdOuNulo(ctx_.Sessao.EmpresaIdpk)}});
      if (!u->IsEmpty() && Texto(*u, "use_tabela_preco_idpk") == tabela) TabelaPrecoVendedor = true;
    }
  }
  // The clear switched these flags off, so they are rebuilt from the payments already stored for
  // the order.
  ExistePagamentoAntecipado = ExisteCobrancaRecebidaVenda(ctx_, VendaIdpk);
  ExisteCrediario = ExisteParcelasVenda(ctx_, VendaIdpk);
  ExisteValeCredito = ExisteValeCreditoVenda(ctx_, VendaIdpk);
  // Marks the order to be sent again and removes an earlier message such as the one from
  // `CancelarTransformacaoPedidoEmVenda`. A failure is only logged and the order stays loaded,
  // because the finish writes the mark again.
  try {
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever(
          "update venda set sincronizacao = 1, erro_sincronizacao = null, ven_ultima_alteracao = :agora "
          "where ven_idpk = :id",
          {{"agora", db::Value(ctx_.Agora())}, {"id", Id(VendaIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExecInTransaction", kUnidadeClasseVenda);
    ctx_.Registrar(e, "CarregarPedidoNaVenda", kUnidadeClasseVenda);
  }
  VerificarSituacaoClienteVenda();
}

// Returns false after a toast when a step fails. The sale's fields are not touched here, so the
// operator can correct the cause and finish again.
bool TVenda::FinalizarVenda() {
  const bool controlaCaixa = ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S");
  try {
    if (VendaIdpk.isEmpty()) throw std::runtime_error("Nenhuma venda em andamento.");
    ctx_.ExecInTransaction([&] {
      // A sale finished before (finishing pressed twice, or a finished sale loaded again) keeps the
      // cash lines it already has. A sale that its NFC-e issue marked 'Finalizada' on the way to the
      // tax authority has no finishing date yet: it is finished here, with its cash lines and stock.
      auto atual = ctx_.Escrever(kSqlSituacaoVenda, {{"id", Id(VendaIdpk)}});
      const bool jaFinalizada = !atual->IsEmpty() && Texto(*atual, "ven_status") == QStringLiteral("Finalizada") &&
                                !atual->FieldByName("ven_data_venda").IsNull();
      std::unique_ptr<db::Query> q;
      // An order has just its status and type written. The later steps test for the sale and bonus
      // modes, so an order passes without payment check, cash line or stock change.
      if (ModoFechamento == TModoFechamento::mfPedido) {
        q = ctx_.Escrever("update venda set ven_status = 'Pendente', ven_tipo = 'pedido' where ven_idpk = :id",
                          {{"id", Id(VendaIdpk)}});
      } else {
        // Stays empty when registers are not controlled. With control on, a return uses the open
        // register if there is one and otherwise goes on without it, while the other modes
        // reaching this branch are refused.
        QString caixaIdpk;
        if (controlaCaixa && ModoFechamento != TModoFechamento::mfDevolucao) {
          // Refused: finished with no open register, the sale's money would be in no register at all,
          // missing from every closing count, and nothing would ever post it.
          if (caixa_ == nullptr || !caixa_->ExisteCaixaAberto())
            throw std::runtime_error("Não existe caixa aberto para lançar a venda!");
          caixaIdpk = caixa_->Idpk;
        } else if (controlaCaixa && caixa_ != nullptr && caixa_->ExisteCaixaAberto()) {
          caixaIdpk = caixa_->Idpk;
        }
        const QDateTime agora = ctx_.Agora();
        // Every mode here other than the bonus is stored as 'venda', a return included.
        const char* tipo = ModoFechamento == TModoFechamento::mfBonificacao ? "bonificação" : "venda";
        const std::string sql = SqlFecharVenda(EditandoPedido);
        q = ctx_.Escrever(sql.c_str(), {{"tipo", db::Value(tipo)},
                                        {"agora", db::Value(agora)},
                                        {"hoje", db::Value(agora.date())},
                                        {"hora", db::Value(agora.time())},
                                        {"caixa", TextoOuNulo(caixaIdpk)},
                                        {"id", Id(VendaIdpk)}});
      }
      // An update that matches no row is not an error to the database, so the count is checked;
      // otherwise cash lines would be posted for a sale that does not exist.
      if (q->RowsAffected() != 1) throw std::runtime_error("Venda não encontrada: " + VendaIdpk.toStdString());
      Etapa("venda");
      // Refused unpaid: a sale finished with payments short of its total would be stored and uploaded
      // as settled, the missing amount never charged.
      if (ModoFechamento == TModoFechamento::mfVenda && !jaFinalizada) ExigirPagamentoCompleto();
      // The raising `Postar` methods are used so that a failed cash line undoes the finish as
      // well; a version that only logged would leave a finished sale without its money in the
      // register.
      if (controlaCaixa && caixa_ != nullptr && !jaFinalizada) {
        if (ModoFechamento == TModoFechamento::mfVenda)
          caixa_->PostarFinanceiroVenda(VendaIdpk, false);
        else if (ModoFechamento == TModoFechamento::mfBonificacao)
          caixa_->PostarFinanceiroBonificacao(VendaIdpk, false);
      }
      Etapa("caixa");
      // The local stock goes down with the sale: left as downloaded, the stock check would sell units
      // already sold again until the next download brings the server's figure.
      if (!jaFinalizada && (ModoFechamento == TModoFechamento::mfVenda || ModoFechamento == TModoFechamento::mfBonificacao))
        BaixarEstoque();
      Etapa("estoque");
    });
    // Called after the commit, unlike the three steps before it, which can still be undone.
    Etapa("gravada");
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível finalizar a venda!\r\n\r\n") + Msg(e), "erro", 5);
    ctx_.Registrar(e, "FinalizarVenda1", kUnidadeClasseVenda);
    ctx_.Registrar(e, "FinalizarVenda", kUnidadeClasseVenda);
    return false;
  }
  // Outside the try block and the transaction: it runs once the result is stored, for orders too,
  // and an exception from it goes to the caller instead of being shown as a failed finish.
  if (AoFinalizar) AoFinalizar();
  return true;
}

void TVenda::Etapa(const char* etapa) const {
  if (EtapaFinalizacao) EtapaFinalizacao(etapa);
}

// Runs after the closing update, which its exception then undoes. A total of 50.00 with 30.00 paid
// is refused, 60.00 paid passes because more than the total is accepted, and a total of 0 needs no
// payment. Both sides are rounded first so that binary fractions do not make a paid sale look
// short.
void TVenda::ExigirPagamentoCompleto() {
  auto q = ctx_.Escrever(kSqlPagamentoCompleto, {{"id", Id(VendaIdpk)}});
  const double total = Arredondar2(q->FieldByName("ven_valor_total").AsFloat());
  const double pago = Arredondar2(q->FieldByName("pago").AsFloat());
  if (total > 0 && pago < total && !MesmoCentavo(pago, total))
    throw std::runtime_error("Não é possível finalizar a venda sem ter todo o valor pago!");
}

// Makes no check of its own against a second run; `FinalizarVenda` calls it only for a sale not
// finished before.
void TVenda::BaixarEstoque() {
  ctx_.Escrever(kSqlBaixarEstoqueVenda, {{"venda", Id(VendaIdpk)}});
}

// Compiles ahead the statements that `FinalizarVenda` will run, from the same constants and
// functions, so that the texts match. Call it after the sale is started or loaded:
// `EditandoPedido` picks one of two closing statements, and a change of that flag afterwards
// leaves the wrong one prepared.
void TVenda::PrepararComandosFinalizacao() {
  PrepararComandoCobrancasNaoIntegradas();
  ctx_.PrepararEscrita(kSqlSituacaoVenda);
  ctx_.PrepararEscrita(SqlFecharVenda(EditandoPedido).c_str());
  ctx_.PrepararEscrita(kSqlPagamentoCompleto);
  if (caixa_ != nullptr) caixa_->PrepararComandosPostagemVenda();
  ctx_.PrepararEscrita(kSqlBaixarEstoqueVenda);
}

// Deletes the open sale, or the loaded order, with its payments, items and add-ons, and returns
// true only when that was done. The object keeps `VendaIdpk` afterwards, so a clear or a new start
// must follow before it is used again.
bool TVenda::CancelarVendaEmAndamento() {
  if (VendaIdpk.isEmpty()) return false;
  bool temNfce = false;
  try {
    ctx_.ExecInTransaction([&] {
      // The note is looked for by the sale's id and, when the sale has a key, by that key too,
      // which finds a note linked to the same sale under another id.
      auto nfce = IdEmpotente.isEmpty()
                      ? ctx_.Escrever("select first 1 nof_idpk from nfce where nof_origem = 1 and nof_origem_id = :id",
                                      {{"id", db::Value(VendaIdpk)}})
                      : ctx_.Escrever(
                            "select first 1 nof_idpk from nfce where nof_origem = 1 and (nof_origem_id = :id "
                            "or origem_idempotente = :chave)",
                            {{"id", db::Value(VendaIdpk)}, {"chave", db::Value(IdEmpotente)}});
      if (!nfce->IsEmpty()) {
        // A flag instead of an exception: the transaction ends with nothing written, and the
        // operator gets a specific warning outside it rather than a logged failure.
        temNfce = true;
        return;
      }
      ExcluirPagamentosLocais(VendaIdpk);
      ctx_.Escrever("delete from venda_itens where vei_venda_idpk = :id", {{"id", Id(VendaIdpk)}});
      ctx_.Escrever("delete from venda where ven_idpk = :id", {{"id", Id(VendaIdpk)}});
      ctx_.Escrever("delete from item_adicional where ita_venda_idpk = :id", {{"id", Id(VendaIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExecInTransaction", kUnidadeClasseVenda);
    ctx_.Registrar(e, "CancelarVendaEmAndamento", kUnidadeClasseVenda);
    return false;
  }
  if (temNfce) {
    ctx_.Aviso(QStringLiteral("Não é possível cancelar uma venda com NFC-e gerada pelo PDV!"), "aviso", 5);
    return false;
  }
  EditandoPedido = false;
  TransformandoPedidoParaVenda = false;
  return true;
}

// Changes nothing in the object or the payments: it only records on the row why the order cannot
// be sent. With neither condition present, nothing is written.
void TVenda::CancelarTransformacaoPedidoEmVenda() {
  if (VendaIdpk.isEmpty()) return;
  try {
    QString erro;
    if (ExisteCobrancaPendenteVenda(ctx_, VendaIdpk))
      erro = QStringLiteral(
          "Não é possível sincronizar um pedido com forma de pagamento de recebimento antecipado sem o recebimento!");
    // When both conditions hold, this message replaces the one above.
    if (ExisteValeCreditoVenda(ctx_, VendaIdpk))
      erro = QStringLiteral("Não é possível sincronizar um pedido com forma de pagamento vale-crédito");
    if (erro.isEmpty()) return;
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever("update venda set erro_sincronizacao = :erro where ven_idpk = :id",
                    {{"erro", db::Value(erro)}, {"id", Id(VendaIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CancelarTransformacaoPedidoEmVenda", kUnidadeClasseVenda);
  }
}

// Takes its own id, so it also serves a sale that is not the open one. A failure is shown and
// logged but not raised, so the caller continues with the row unmarked.
void TVenda::AtualizaUltimaAlteracaoVenda(const QString& AIdpk) {
  try {
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever("update venda set ven_ultima_alteracao = :agora, sincronizacao = 1 where ven_idpk = :id",
                    {{"agora", db::Value(ctx_.Agora())}, {"id", Id(AIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível atualizar a data de ultima alteração da venda!\r\n") + Msg(e), "erro", 3);
    ctx_.Registrar(e, "AtualizarUltimaAlteracaoVenda", kUnidadeClasseVenda);
    ctx_.Registrar(e, "AtualizaUltimaAlteracaoVenda", kUnidadeClasseVenda);
  }
}

// Deletes one sale, children before parents, inside the caller's transaction. Card and PIX
// movements stay, unlike in `ExcluirPagamentosLocais`. With `comAdicionais` false the add-on rows
// stay too.
void TVenda::ExcluirVendaLocal(ContextoVenda& ctx, qint64 venda, bool comAdicionais) {
  auto pagamentos =
      ctx.Escrever("select vfp_idpk from venda_forma_pagamento where vfp_venda_idpk = :v", {{"v", Id(venda)}});
  for (pagamentos->First(); !pagamentos->Eof(); pagamentos->Next())
    ctx.Escrever("delete from venda_forma_pagamento_parcela where vpp_venda_forma_pagamento_idpk = :p",
                 {{"p", db::Value(static_cast<long long>(pagamentos->FieldByName("vfp_idpk").AsLargeInt()))}});
  ctx.Escrever("delete from venda_forma_pagamento where vfp_venda_idpk = :v", {{"v", Id(venda)}});
  if (comAdicionais) ctx.Escrever("delete from item_adicional where ita_venda_idpk = :v", {{"v", Id(venda)}});
  ctx.Escrever("delete from venda_itens where vei_venda_idpk = :v", {{"v", Id(venda)}});
  ctx.Escrever("delete from venda where ven_idpk = :v", {{"v", Id(venda)}});
}

// With no open sale the excluded id is 0, which spares nothing because the candidates are all
// negative. A failure is only logged, and the empty rows remain for a later call.
void TVenda::ExcluirVendasVazias(ContextoVenda& ctx, const QString& AVendaIdpkAberta) {
  try {
    ctx.ExecInTransaction([&] {
      // Only open orders without an active line: a finished free bonus, or lines whose total write
      // failed (the row still at 0), would otherwise be deleted before they were sent (lost sales).
      auto vazias = ctx.Escrever(
          "select ven_idpk from venda v where v.ven_idpk < 0 and v.ven_valor_total = 0 and v.sincronizacao = 1 "
          "and v.ven_status = 'Pendente' and v.ven_idpk <> :aberta and not exists (select 1 from venda_itens i "
          "where i.vei_venda_idpk = v.ven_idpk and i.situacao = 'A')",
          {{"aberta", AVendaIdpkAberta.trimmed().isEmpty() ? db::Value(0LL) : Id(AVendaIdpkAberta)}});
      // The ids are gathered before the first deletion, so that the result is not being walked
      // while its own rows are removed.
      std::vector<qint64> ids;
      for (vazias->First(); !vazias->Eof(); vazias->Next()) ids.push_back(vazias->FieldByName("ven_idpk").AsLargeInt());
      // With the add-ons: left behind, their line ids come again from MinCode and the add-on screen,
      // which finds add-ons by line id, would show them on a later sale's line (a corrupted sale).
      for (qint64 id : ids) ExcluirVendaLocal(ctx, id, true);
    });
  } catch (const std::exception& e) {
    ctx.Registrar(e, "ExcluirVendasVazias", kUnidadeClasseVenda);
  }
}

// Removes the local copies of a sale once the server's row with the same key is here. With one key
// on -4 and 812, -4 is deleted; with -4 alone nothing happens, since it is then the sole copy. A
// blank key does nothing.
void TVenda::ExcluirVendasComIdpkNegativo(ContextoVenda& ctx, const QString& AVendaIdEmpotente) {
  if (AVendaIdEmpotente.trimmed().isEmpty()) return;
  try {
    ctx.ExecInTransaction([&] {
      auto servidor = ctx.Escrever("select first 1 ven_idpk from venda where ven_idpk > 0 and ven_idempotente = :k",
                                   {{"k", db::Value(AVendaIdEmpotente)}});
      // This check shares the transaction with the deletions, so the local copy goes only if the
      // server's row was found in it.
      if (servidor->IsEmpty()) return;
      auto locais = ctx.Escrever("select ven_idpk from venda where ven_idpk < 0 and ven_idempotente = :k",
                                 {{"k", db::Value(AVendaIdEmpotente)}});
      std::vector<qint64> ids;
      for (locais->First(); !locais->Eof(); locais->Next()) ids.push_back(locais->FieldByName("ven_idpk").AsLargeInt());
      // With the add-ons: left behind, the receiver moves them with the copy's other links onto the
      // server's copy, naming lines that are gone (orphaned rows shown on the server's copy).
      for (qint64 id : ids) ExcluirVendaLocal(ctx, id, true);
    });
  } catch (const std::exception& e) {
    ctx.Registrar(e, "ExcluirVendasComIdpkNegativo", kUnidadeClasseVenda);
  }
}

}  // namespace kv::sale
