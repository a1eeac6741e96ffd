/*
 * Finds customers of the open company and writes the chosen or typed one into a sale. Pagina and
 * Buscar both go through Executar, which joins the filter from MontarFiltro to one SELECT; the
 * flag rapida decides whether repeated customers are merged or kept. Carregar reads a single
 * customer with its own query. On the sale side the order is check, write, apply: Validar and
 * VerificarPagamentos refuse before anything is written, Gravar updates the sale row and reads it
 * back, and Aplicar copies that result into the sale object. The TGravacao value is the only link
 * between the last two steps.
 */
#include "sale/cliente_venda.h"

#include <QRegularExpression>

#include "core/formatacao.h"
#include "core/db/texto_busca.h"
#include "core/validacao.h"
#include "sale/consulta_cadastro.h"

namespace kv::sale {

namespace {

// Trimmed because ids are compared as text here: with the previous row's id, with "0" and with the
// empty string. Padding would make equal ids differ.
QString Campo(db::Query& q, const char* nome) { return Texto(q, nome).trimmed(); }

// The joins of the quick search: a customer with two principal e-mails or phones, or linked to two
// users, comes back as two rows.
constexpr const char* kJuncoesContato =
    " left join email ema on ema.ema_pessoa_idpk = cli.cli_pessoa_idpk and ema.ema_principal = 1"
    " left join telefone tel on tel.tel_pessoa_idpk = cli.cli_pessoa_idpk and tel.tel_principal = 1"
    " left join cliente_usuario clu on clu.clu_cliente_idpk = cli.cli_idpk";

// The customer's principal e-mail and phone only (one each, even when the download brought several).
constexpr const char* kEmailPrincipal =
    "(select first 1 ema_email from email where ema_pessoa_idpk = cli.cli_pessoa_idpk and ema_principal = 1) as ema_email";
constexpr const char* kTelefonePrincipal =
    "(select first 1 tel_telefone from telefone where tel_pessoa_idpk = cli.cli_pessoa_idpk and tel_principal = 1) "
    "as tel_telefone";

// The optional part of the search: code, or the four text columns; plus the document prefix.
struct Filtro {
  // Either empty or a condition starting with " and ", so it can be appended directly after the
  // company test of the WHERE clause.
  std::string sql;
  // Each name here has its marker in sql. A branch that adds one must add the other, since
  // Executar binds the whole list by name.
  std::vector<std::pair<std::string, db::Value>> params;
};

// The widest column the text is looked for in (the names and the city); a longer text is cut to it.
constexpr int kLarguraBuscaCliente = 100;

// Builds one of three conditions: none for a blank text, the code for a non-zero integer, or the
// four text columns for the rest. The document prefix is added to the last two when the cleaned
// text has 11 or 14 characters, so a CNPJ typed with its punctuation, which does not read as an
// integer, still matches by document through the text branch.
Filtro MontarFiltro(const QString& texto) {
  Filtro f;
  const QString aparado = texto.trimmed();
  if (aparado.isEmpty()) return f;
  const std::string doc = core::LimparCpfCnpj(db::TextoBusca(aparado, kLarguraBuscaCliente).toStdString());
  std::string d;
  if (doc.size() == 11 || doc.size() == 14) {
    // A cleaned document holds only letters and digits: a prefix search the document index answers.
    d = "or (pes.pes_cnpj_cpf starting with :doc) ";
    // d starts with "or", so it can only follow another test inside the same parentheses. Every
    // branch below puts one before it, and an empty d leaves the SQL valid.
    f.params.emplace_back("doc", db::Value(doc));
  }
  // Both conditions matter: toLongLong gives 0 for a text that is not a number and also for a real
  // "0". Either one falls through to the text search, so "0" is looked for in names and addresses,
  // not as a code.
  bool ok = false;
  if (aparado.toLongLong(&ok) != 0 && ok) {
    // The code is the text's digits: "-5" looks for code 5.
    bool cabe = false;
    // Dropping the sign can push a number out of range: "-9223372036854775808" parses above, but
    // its digits alone do not fit, and cabe turns false.
    const qlonglong codigo = QString::fromStdString(core::ExtrairDigitos(aparado.toStdString())).toLongLong(&cabe);
    // A number wider than the code column (a CPF typed as digits) can only be a document.
    if (!cabe || codigo > 2147483647LL) {
      // The false test stands in for the code so that d still has something to follow.
      // "12345678901" becomes (1 = 0) or document prefix; "123456789012", with 12 digits, has no
      // document part and finds nobody.
      f.sql = " and ((1 = 0) " + d + ")";
    } else {
      // An 11-digit text with leading zeros can pass as a code too: "00012345678" searches code
      // 12345678 or documents starting with "00012345678".
      f.sql = " and ((cli.cli_codigoindividual = :codigo) " + d + ")";
      f.params.emplace_back("codigo", db::Value(static_cast<long long>(codigo)));
    }
    // A number ends here and is never looked for in the names, the street or the city.
    return f;
  }
  // The pattern keeps the text's own spaces: "silva " is not "silva".
  const QString t = db::TextoBusca(texto, kLarguraBuscaCliente);
  // Accents and case are removed from the pattern, and the column side uses an accent-insensitive
  // collation with lower(), so "São" becomes "%sao%" and still finds the accented spelling.
  const std::string l = QString::fromStdString(core::RemoverAcentos(t.toStdString())).toLower().toStdString();
  // The operator's own % and _ are wildcards of the search, as in any other LIKE of the list.
  f.params.emplace_back("texto", db::Value("%" + l + "%"));
  // The column names come from the literals below, never from the operator. The single bound
  // "texto" value serves all four columns.
  auto col = [](const char* c) {
    return std::string("lower(") + c + " collate unicode_ci_ai) like " + db::ParametroBusca("texto", kLarguraBuscaCliente);
  };
  // The outer parentheses keep the chain of "or" together. Without them, a match on the street or
  // name would bypass the company and permission tests joined by "and".
  f.sql = " and ((" + col("cid.cid_cidade") + ") " + d + "or (" + col("pes.pes_nome_fantasia") + ") or (" +
          col("ende.end_logradouro") + ") or (" + col("pes.pes_nome_razaosocial") + "))";
  return f;
}

// A text of spaces only counts as empty in every check that uses this.
bool Vazio(const QString& s) { return s.trimmed().isEmpty(); }

}  // namespace

// Runs the search from row inicio for at most quantidade rows. linhas, when given, is increased by
// the rows read, repeated ones included; anterior is the last customer of the previous page, so a
// repeat across the page border is recognised.
std::vector<TClienteEncontrado> TBuscaClientes::Executar(const QString& texto, int inicio, int quantidade, bool rapida,
                                                         int* linhas, QString anterior) {
  std::vector<TClienteEncontrado> out;
  const Filtro f = MontarFiltro(texto);
  std::string sql = "select first " + std::to_string(quantidade) + " skip " + std::to_string(inicio) +
                    " cli.cli_idpk, cli.cli_limite, cli.cli_tabela_preco_idpk, cli.sincronizacao, "
                    "pes.pes_nome_razaosocial, pes.pes_nome_fantasia, pes.pes_cnpj_cpf, pes.pes_responsavel, "
                    "cid.cid_idpk, cid.cid_cidade, cid.cid_uf, ende.end_logradouro, ende.end_numero, ende.end_cep, "
                    "ende.end_complemento, ende.end_bairro";
  // The same flag must guard these columns, their joins below and the reads in the loop; changing
  // one alone would name a column the query does not have.
  if (rapida) sql += ", ema.ema_email, tel.tel_telefone";
  sql += " from cliente cli left join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk "
         "left join endereco ende on ende.end_pessoa_idpk = cli.cli_pessoa_idpk and ende.end_principal = 1 "
         "left join cidade cid on cid.cid_idpk = ende.end_cidade_idpk";
  if (rapida) sql += kJuncoesContato;
  sql += " where cli.cli_empresa_idpk = :empresa";
  // Partial permission keeps the customers linked to this user or to nobody. The quick search can
  // test the clu join it already has; the list uses exists, because joining the links would repeat
  // a customer for each user. Other permission values add no condition here.
  if (permissao_ == core::tpParcial) {
    if (rapida)
      sql += " and ((clu.clu_usuario_idpk = :usuario) or (clu.clu_usuario_idpk is null))";
    else
      sql += " and (exists (select 1 from cliente_usuario clu where clu.clu_cliente_idpk = cli.cli_idpk and "
             "clu.clu_usuario_idpk = :usuario) or not exists (select 1 from cliente_usuario clu where "
             "clu.clu_cliente_idpk = cli.cli_idpk))";
  }
  // The id after the name is essential: it puts the repeated rows of one customer next to each
  // other, even among namesakes, which the comparison with anterior relies on. It also gives the
  // customers a fixed order between pages.
  sql += f.sql + " order by pes.pes_nome_razaosocial, cli.cli_idpk";
  db::Query q(*ctx_.Leitura);
  q.SetSQL(sql);
  q.ParamByName("empresa").SetValue(IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk));
  // The :usuario marker exists only under partial permission, so it is bound under the same test.
  if (permissao_ == core::tpParcial) q.ParamByName("usuario").SetValue(IdOuNulo(ctx_.Sessao.UsuarioIdpk));
  for (const auto& [n, v] : f.params) q.ParamByName(n).SetValue(v);
  q.Run();
  for (q.First(); !q.Eof(); q.Next()) {
    // Counted before the repeat test, because the next page skips query rows, not customers. With
    // 30 rows and one repeat, 29 customers are listed but the count grows by 30.
    if (linhas) ++*linhas;
    TClienteEncontrado c;
    c.Idpk = Campo(q, "cli_idpk");
    // Comparing with the previous row alone is enough, thanks to the ordering. The first row kept
    // for a customer supplies its address.
    if (!rapida && c.Idpk == anterior) continue;
    anterior = c.Idpk;
    c.Nome = Texto(q, "pes_nome_razaosocial");
    c.Fantasia = Texto(q, "pes_nome_fantasia");
    c.Documento = Texto(q, "pes_cnpj_cpf");
    c.Responsavel = Texto(q, "pes_responsavel");
    c.Cidade = Texto(q, "cid_cidade");
    c.Uf = Texto(q, "cid_uf");
    c.CidadeIdpk = Campo(q, "cid_idpk");
    c.Logradouro = Texto(q, "end_logradouro");
    c.Numero = Texto(q, "end_numero");
    c.Cep = Texto(q, "end_cep");
    c.Complemento = Texto(q, "end_complemento");
    c.Bairro = Texto(q, "end_bairro");
    c.TabelaPrecoIdpk = Campo(q, "cli_tabela_preco_idpk");
    c.Limite = q.FieldByName("cli_limite").AsFloat();
    c.Pendente = q.FieldByName("sincronizacao").AsInteger() == 1;
    if (rapida) {
      c.Email = Texto(q, "ema_email");
      c.Telefone = Texto(q, "tel_telefone");
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<TClienteEncontrado> TBuscaClientes::Pagina(const QString& texto, TPaginacaoClientes& p, int quantidade) {
  // Once the end was reached, further calls return nothing without querying. A new search text
  // needs a fresh TPaginacaoClientes, or its rows would be skipped by the old count.
  if (p.Fim) return {};
  int lidas = 0;
  auto out = Executar(texto, p.Linhas, quantidade, false, &lidas, p.UltimoIdpk);
  p.Linhas += lidas;
  // With 65 rows and pages of 30 the reads are 30, 30 and 5, and the third ends the list. With
  // exactly 60 rows, a third and empty read is needed to find the end.
  p.Fim = lidas < quantidade;
  // A page may hold nothing but repeats of the last customer. The id is then kept, so the next
  // page still recognises that customer.
  if (!out.empty()) p.UltimoIdpk = out.back().Idpk;
  return out;
}

std::vector<TClienteEncontrado> TBuscaClientes::Buscar(const QString& texto, int limite) {
  // A blocked customer permission finds nobody by the quick search; the list still shows everyone.
  if (texto.trimmed().isEmpty() || permissao_ == core::tpBloqueado) return {};
  // No row count or previous id is passed: the quick search does not page, and its repeated rows
  // are kept on purpose.
  return Executar(texto, 0, limite, true);
}

bool TBuscaClientes::Carregar(const QString& clienteIdpk, TClienteEncontrado& out) {
  bool ok = false;
  const qlonglong id = clienteIdpk.trimmed().toLongLong(&ok);
  // An empty or non-numeric id is answered without a query. Negative local ids parse and are
  // looked up like the others.
  if (!ok) return false;
  // E-mail and phone come from subselects limited to one row, so several principal ones do not
  // multiply the result; "first 1" does the same for two principal addresses.
  const std::string sql =
      "select first 1 cli.cli_idpk, cli.cli_limite, cli.cli_tabela_preco_idpk, cli.sincronizacao, "
      "pes.pes_nome_razaosocial, pes.pes_nome_fantasia, pes.pes_cnpj_cpf, pes.pes_responsavel, cid.cid_idpk, "
      "cid.cid_cidade, cid.cid_uf, ende.end_logradouro, ende.end_numero, ende.end_cep, ende.end_complemento, "
      "ende.end_bairro, "
      + std::string(kEmailPrincipal) + ", " + kTelefonePrincipal +
      " from cliente cli left join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk "
      "left join endereco ende on ende.end_pessoa_idpk = cli.cli_pessoa_idpk and ende.end_principal = 1 "
      "left join cidade cid on cid.cid_idpk = ende.end_cidade_idpk "
      "where cli.cli_empresa_idpk = :empresa and cli.cli_idpk = :id";
  auto q = ctx_.Ler(sql.c_str(),
      {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}, {"id", db::Value(static_cast<long long>(id))}});
  if (q->IsEmpty()) return false;
  // Reset only once a row was found: after a false return, the caller's out still holds its
  // earlier content.
  out = TClienteEncontrado{};
  out.Idpk = Campo(*q, "cli_idpk");
  out.Nome = Texto(*q, "pes_nome_razaosocial");
  out.Fantasia = Texto(*q, "pes_nome_fantasia");
  out.Documento = Texto(*q, "pes_cnpj_cpf");
  out.Responsavel = Texto(*q, "pes_responsavel");
  out.CidadeIdpk = Campo(*q, "cid_idpk");
  out.Cidade = Texto(*q, "cid_cidade");
  out.Uf = Texto(*q, "cid_uf");
  out.Logradouro = Texto(*q, "end_logradouro");
  out.Numero = Texto(*q, "end_numero");
  out.Cep = Texto(*q, "end_cep");
  out.Complemento = Texto(*q, "end_complemento");
  out.Bairro = Texto(*q, "end_bairro");
  out.Email = Texto(*q, "ema_email");
  out.Telefone = Texto(*q, "tel_telefone");
  out.TabelaPrecoIdpk = Campo(*q, "cli_tabela_preco_idpk");
  out.Limite = q->FieldByName("cli_limite").AsFloat();
  out.Pendente = q->FieldByName("sincronizacao").AsInteger() == 1;
  return true;
}

void TClienteVendaServico::Validar(const TClienteDaVenda& d, bool exigeNomeOuDocumento) {
  using C = EClienteVenda::Campo;
  // A blank document passes this rule; whether it may be blank is decided by the next one,
  // together with the name.
  if (!Vazio(d.Documento) && !core::ValidarCpfCnpj(d.Documento.trimmed().toStdString()))
    throw EClienteVenda("CPF/CNPJ não é valido!", C::Documento, 3);
  if (exigeNomeOuDocumento && Vazio(d.Documento) && Vazio(d.Nome))
    throw EClienteVenda("Para informar um cliente é necessário pelo menos o \"Nome\" ou seu \"CPF/CNPJ\"!", C::Nome, 3);
  const std::string fone = d.Fone.trimmed().toStdString();
  // ven_cliente_fone holds 14 digits: more (from the keypad, which keeps every key) failed the save.
  if (core::ExtrairNumeros(fone).size() > 14) throw EClienteVenda("Celular informado é inválido!", C::Fone, 3);
  if (!fone.empty() && !core::ValidarCelular(fone) && core::ValidarTelefoneFixo(fone))
    throw EClienteVenda("Celular informado é inválido!", C::Fone, 3);
}

void TClienteVendaServico::Confirmar(const TClienteDaVenda& d) {
  Validar(d);
  VerificarPagamentos(d);
  // Gravar is evaluated as the argument of Aplicar, so when it raises, Aplicar is never entered
  // and the sale object stays as it was.
  Aplicar(Gravar(d), d);
}

void TClienteVendaServico::VerificarPagamentos(const TClienteDaVenda& d) const {
  // An advance payment refuses any customer, whatever the price table. Store credit refuses only a
  // different table: a sale on table "5" accepts a customer with table "5", but not one with "7"
  // or with none.
  if (venda_.ExistePagamentoAntecipado || (venda_.ExisteCrediario && venda_.TabelaPrecoIdpk != d.TabelaPrecoIdpk))
    throw EClienteVenda(
        "Não é possível informar o cliente! \r\nEle possuí uma tabela de preço e a venda tem pagamento antecipado, "
        "não será possível atualizar os valores!",
        EClienteVenda::Campo::Nenhum, 5);
}

TClienteVendaServico::TGravacao TClienteVendaServico::Gravar(const TClienteDaVenda& d) {
  TGravacao g;
  // Gravado stays false, which makes Aplicar return at once: for a sale without an id, neither the
  // row nor the object changes.
  if (Vazio(venda_.VendaIdpk)) return g;
  QString clienteIdpk;
  // For an unregistered customer the id stays empty, and only the typed data goes to the sale. For
  // a registered one, a blank pick means the sale keeps its present customer.
  if (d.Cadastrado) {
    if (!Vazio(d.ClienteIdpkNovo) && d.ClienteIdpkNovo != venda_.ClienteIdpk) clienteIdpk = d.ClienteIdpkNovo;
    else clienteIdpk = venda_.ClienteIdpk;
  }
  // Filled inside the transaction and copied to g only after it has returned, so a failed write
  // never yields a result with Gravado set.
  QString idLido, nomeDoc;
  bool informado = false;
  ctx_.ExecInTransaction([&] {
    // A customer registered at the counter may have been uploaded while this screen was open: the automatic
    // synchronisation gave it the server's id and moved the sale along. Its old local id written back left
    // the sale pointing at no customer; the sale keeps the one it now holds.
    if (clienteIdpk.trimmed().startsWith(QLatin1Char('-'))) {
      // Only ids starting with "-" are local and can be replaced by a synchronisation, so the
      // others skip this lookup.
      auto existe = ctx_.Escrever("select count(*) as qtde from cliente where cli_idpk = :id",
                                  {{"id", IdOuNulo(clienteIdpk)}});
      if (existe->FieldByName("qtde").AsInteger() == 0) {
        auto atual = ctx_.Escrever("select ven_cliente_idpk from venda where ven_idpk = :id",
                                   {{"id", IdOuNulo(venda_.VendaIdpk)}});
        // If the sale was opened with "-7" and its row now holds "8123", "8123" is what the update
        // below writes back.
        clienteIdpk = Campo(*atual, "ven_cliente_idpk");
      }
    }
    // The listed columns are all rewritten, blank ones included, so no address, phone or e-mail of
    // the previous customer survives beside the new name. The two fiscal indicators get fixed
    // values, and the country code is always null.
    ctx_.Escrever(
        "update venda set ven_cliente_idpk = :ven_cliente_idpk, ven_cliente_nome = :ven_cliente_nome, "
        "ven_cliente_apelido = :ven_cliente_apelido, ven_cliente_responsavel = :ven_cliente_responsavel, "
        "ven_cliente_documento = :ven_cliente_documento, ven_cliente_cep = :ven_cliente_cep, "
        "ven_cliente_logradouro = :ven_cliente_logradouro, ven_cliente_logradouro_numero = :ven_cliente_logradouro_numero, "
        "ven_cliente_complemento = :ven_cliente_complemento, ven_cliente_bairro = :ven_cliente_bairro, "
        "ven_cliente_cidade_idpk = :ven_cliente_cidade_idpk, ven_cliente_cidade = :ven_cliente_cidade, "
        "ven_cliente_uf = :ven_cliente_uf, ven_cliente_pais_codigo = :ven_cliente_pais_codigo, "
        "ven_cliente_fone = :ven_cliente_fone, ven_cliente_email = :ven_cliente_email, "
        "ven_cliente_indicadorie = :ven_cliente_indicadorie, ven_cliente_consumidorfinal = :ven_cliente_consumidorfinal "
        "where ven_idpk = :ven_idpk",
        {{"ven_cliente_idpk", IdOuNulo(clienteIdpk)},
         {"ven_cliente_nome", db::Value(d.Nome)},
         {"ven_cliente_apelido", d.Solicitacao ? db::Value() : db::Value("")},
         {"ven_cliente_responsavel", d.Solicitacao ? db::Value() : db::Value(d.Responsavel)},
         {"ven_cliente_documento", db::Value(d.Documento)},
         {"ven_cliente_cep", db::Value(d.Cep)},
         {"ven_cliente_logradouro", db::Value(d.Logradouro)},
         {"ven_cliente_logradouro_numero", db::Value(d.Numero)},
         {"ven_cliente_complemento", db::Value(d.Complemento)},
         {"ven_cliente_bairro", db::Value(d.Bairro)},
         {"ven_cliente_cidade_idpk", IdOuNulo(d.CidadeIdpk)},
         {"ven_cliente_cidade", db::Value(d.Cidade)},
         {"ven_cliente_uf", db::Value(d.Uf)},
         {"ven_cliente_pais_codigo", db::Value()},
         // Digits only: a formatted number ("(11) 98765-4321") overflows the 14 characters and fails the save.
         {"ven_cliente_fone", db::Value(QString::fromStdString(core::ExtrairNumeros(d.Fone.toStdString())))},
         {"ven_cliente_email", db::Value(d.Email)},
         {"ven_cliente_indicadorie", db::Value(3)},
         {"ven_cliente_consumidorfinal", db::Value(1)},
         {"ven_idpk", IdOuNulo(venda_.VendaIdpk)}});
    // Read back within the same transaction, so the sale object later receives what the row really
    // holds, including an id exchanged above, and not what the screen sent.
    auto q = ctx_.Escrever("select ven_cliente_idpk, ven_cliente_nome, ven_cliente_documento from venda where ven_idpk = :id",
                           {{"id", IdOuNulo(venda_.VendaIdpk)}});
    const QString id = Campo(*q, "ven_cliente_idpk");
    const QString nome = Campo(*q, "ven_cliente_nome");
    const QString doc = Campo(*q, "ven_cliente_documento");
    // Both an empty id and "0" mean no linked customer. A linked one counts as informed even when
    // its name is blank.
    if (!id.isEmpty() && id != QLatin1String("0")) {
      idLido = id, nomeDoc = nome, informado = true;
    } else if (nome.isEmpty() && doc.isEmpty()) {
      informado = false;
    } else {
      // Without a link, the name is shown, or the document when there is no name: a blank name
      // with document "12345678901" shows "12345678901". idLido stays empty, yet the customer
      // counts as informed.
      nomeDoc = nome.isEmpty() ? doc : nome, informado = true;
    }
  });
  g.Gravado = true;
  g.ClienteIdpk = idLido;
  g.NomeDoc = nomeDoc;
  g.Informado = informado;
  return g;
}

void TClienteVendaServico::Aplicar(const TGravacao& g, const TClienteDaVenda& d) {
  if (!g.Gravado) return;
  // Only a committed write reaches the sale object.
  venda_.ClienteIdpk = g.ClienteIdpk;
  // These fields are set before the two calls below, so both work on the sale with its new
  // customer.
  venda_.ClienteNomeDoc = g.NomeDoc;
  venda_.ClienteInformado = g.Informado;
  // Skipped for an unregistered customer or one without a price table; this method then leaves the
  // sale's table alone.
  if (!Vazio(venda_.ClienteIdpk) && !Vazio(d.TabelaPrecoIdpk)) venda_.PreencherTabelaPrecoVenda(d.TabelaPrecoIdpk, false, true);
  venda_.VerificarSituacaoClienteVenda();
}

void TClienteVendaServico::VerificarDesvinculo() const {
  // Unlike VerificarPagamentos, no new table is compared here: with store credit, the refusal
  // depends on the sale having a price table that TabelaPrecoCliente marks as the customer's.
  if (venda_.ExistePagamentoAntecipado ||
      (venda_.ExisteCrediario && !Vazio(venda_.TabelaPrecoIdpk) && venda_.TabelaPrecoCliente))
    throw EClienteVenda(
        "Não é possível excluir o cliente! \r\nEle possuí uma tabela de preço vinculada a venda, e a venda tem "
        "pagamento antecipado, não será possível atualizar os valores!",
        EClienteVenda::Campo::Nenhum, 5);
}

bool TClienteVendaServico::Desvincular() {
  VerificarDesvinculo();
  // Reached with store credit only when the sale's price table is blank or not the customer's. The
  // result is then false rather than an exception, and the customer stays.
  if (venda_.ExisteCrediario) return false;
  venda_.RemoverClienteVenda();
  return true;
}

}  // namespace kv::sale
