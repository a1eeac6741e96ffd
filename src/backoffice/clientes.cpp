#include "backoffice/clientes.h"

#include <limits>

#include "core/db/update_db.h"
#include "core/formatacao.h"
#include "core/resource_sql.h"

namespace kv::backoffice {

namespace {

QString Txt(db::Query& q, const char* c) { return QString::fromStdString(q.FieldByName(c).AsString()); }

// The customer's principal address (the first one) and its city. His few principal addresses are
// sorted by their id ("+ 0"): walking the key's index in order would pass over every address of the
// shop for each customer.
constexpr const char* kJuncaoEndereco =
    " left join endereco ende on ende.end_idpk = (select first 1 e2.end_idpk from endereco e2 where e2.end_pessoa_idpk = "
    "cli.cli_pessoa_idpk and e2.end_principal = 1 order by e2.end_idpk + 0) "
    "left join cidade cid on cid.cid_idpk = ende.end_cidade_idpk";

// The orders that cliente_ordem keeps, over its columns: the same rows in the same order as
// OrdemClientes gives them (the company first, a constant within the list, lets the walk start at it).
const char* OrdemMantida(const TFiltroClienteValores& f) {
  if (f.Ordenacao == 5) return "clo.clo_empresa_idpk, clo.clo_sincronizacao_ordem, clo.clo_nome, clo.clo_cliente_idpk";
  if (f.Ordenacao == 0 || f.Ordenacao == -1) return "clo.clo_empresa_idpk, clo.clo_nome, clo.clo_cliente_idpk";
  return nullptr;
}

// The widest column a customer search looks in (the names and the city); a longer text is cut to it.
constexpr int kLarguraBuscaCliente = 100;

// More persons than this whose principal address matches, and the search asks each customer's address
// in the page's statement (they are then most of the customers, and the page fills at once).
constexpr size_t kMaximoPessoasEndereco = 200;
// More cities than this whose name matches, and the addresses are not looked for by naming them: each
// address compared with every city named cost more than the names' search (a city's name shared by
// many cities, as "São" is).
constexpr size_t kMaximoCidades = 30;

// The search text against the principal addresses' street and city. The few persons whose address
// matches are found first, in one pass over the cities and one over the principal addresses, and the
// page's statement names them: looking up every customer's address while walking the customers costs
// more than the names' search itself. `semPessoa` tells whether a customer without his person (its row
// gone, his addresses left) may be among those found: always when each customer's address is asked.
// `muitos` tells that more persons or cities matched than the statement names (each customer's address is
// then asked).
TCondicaoSql CondicaoEnderecoBusca(sale::ContextoVenda& ctx, const QString& texto, bool& semPessoa, bool& muitos) {
  semPessoa = false;
  muitos = false;
  const db::Value padrao(PadraoLike(db::TextoBusca(texto, kLarguraBuscaCliente)));
  TCondicaoSql r;
  std::vector<long long> cidades;
  {
    db::Query q(*ctx.Leitura);
    q.SetSQL("select cid_idpk from cidade where lower(" + core::AplicarCollateSemAcento("cid_cidade") +
             ") like " + db::ParametroBusca("busca", kLarguraBuscaCliente) + " escape '\\'");
    q.ParamByName("busca").SetValue(padrao);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) cidades.push_back(q.Fields(0).AsLargeInt());
  }
  std::vector<long long> pessoas;
  if (cidades.size() <= kMaximoCidades) {
    std::string sql = "select distinct end_pessoa_idpk from endereco where end_principal = 1 and end_pessoa_idpk is not null "
                      "and ((lower(" + core::AplicarCollateSemAcento("end_logradouro") +
                      ") like " + db::ParametroBusca("busca", kLarguraBuscaCliente) + " escape '\\')";
    for (size_t i = 0; i < cidades.size(); ++i)
      sql += (i == 0 ? " or end_cidade_idpk in (" : ", ") + std::string(":c") + std::to_string(i) + (i + 1 == cidades.size() ? ")" : "");
    sql += ")";
    db::Query q(*ctx.Leitura);
    q.SetSQL(sql);
    q.ParamByName("busca").SetValue(padrao);
    for (size_t i = 0; i < cidades.size(); ++i) q.ParamByName("c" + std::to_string(i)).SetValue(db::Value(cidades[i]));
    q.Open();
    for (q.First(); !q.Eof() && pessoas.size() <= kMaximoPessoasEndereco; q.Next()) pessoas.push_back(q.Fields(0).AsLargeInt());
  }
  if (cidades.size() > kMaximoCidades || pessoas.size() > kMaximoPessoasEndereco) {
    const TCondicaoSql endereco = CondicaoBuscaTexto({"c3.cid_cidade", "e3.end_logradouro"}, texto, "busca_end", kLarguraBuscaCliente);
    r.E("exists (select 1 from endereco e3 left join cidade c3 on c3.cid_idpk = e3.end_cidade_idpk where "
        "e3.end_pessoa_idpk = cli.cli_pessoa_idpk and e3.end_principal = 1 and " + endereco.sql + ")",
        endereco.parametros);
    semPessoa = true;
    muitos = true;
    return r;
  }
  if (pessoas.empty()) return r;
  std::string sql = "cli.cli_pessoa_idpk in (";
  std::vector<std::pair<std::string, db::Value>> valores;
  for (size_t i = 0; i < pessoas.size(); ++i) {
    const std::string nome = "busca_p" + std::to_string(i);
    sql += (i ? ", :" : ":") + nome;
    valores.emplace_back(nome, db::Value(pessoas[i]));
  }
  {
    std::string existentes = "select count(*) from pessoa where pes_idpk in (";
    for (size_t i = 0; i < pessoas.size(); ++i) existentes += (i ? ", :" : ":") + valores[i].first;
    db::Query q(*ctx.Leitura);
    q.SetSQL(existentes + ")");
    for (const auto& [nome, valor] : valores) q.ParamByName(nome).SetValue(valor);
    q.Open();
    semPessoa = q.Fields(0).AsLargeInt() < static_cast<long long>(pessoas.size());
  }
  r.E(sql + ")", std::move(valores));
  return r;
}

}  // namespace

TFiltroClienteValores TFiltroClienteValores::DeJson(const JsonValores& j) {
  TFiltroClienteValores f;
  const auto indice = [&](const char* k, int maximo, int padrao) {
    if (!j.is_object() || !j.contains(k) || !j[k].is_number_integer()) return padrao;
    const long long v = j[k].get<long long>();
    return v >= -1 && v <= maximo ? static_cast<int>(v) : padrao;
  };
  f.Cidade = indice("cbbCidade", 1, -1);
  f.CidadeNome = LerTexto(j, "cidade", "cid_cidade");
  f.CidadeUf = LerTexto(j, "cidade", "cid_uf");
  if (f.Cidade == 1 && f.CidadeNome.trimmed().isEmpty()) f.Cidade = -1;
  f.Situacao = indice("cbbSituacaoCadastral", 4, -1);
  f.Ordenacao = indice("cbbOrdenacao", 5, 5);
  return f;
}

JsonValores TFiltroClienteValores::ParaJson() const {
  // A chosen city is saved by its name and state ("cbbCidade" 1 and "cidade"), not by its place in
  // the box: the box is read anew from the addresses, and a saved place then pointed at another city
  // once a city was added or removed before it, narrowing the list to customers the user never chose.
  JsonValores j = {{"cbbCidade", Cidade}, {"cbbSituacaoCadastral", Situacao}, {"cbbOrdenacao", Ordenacao}};
  if (Cidade == 1) j["cidade"] = {{"cid_cidade", CidadeNome.toStdString()}, {"cid_uf", CidadeUf.toStdString()}};
  return j;
}

TCondicaoSql CondicaoFiltroCliente(const TFiltroClienteValores& f) {
  TCondicaoSql r;
  if (f.Cidade == 0) r.E("(cid.cid_cidade is null or cid.cid_cidade = '')");
  if (f.Cidade == 1) {
    // "São Paulo - SP": the city and its state, accents and case aside. The column compared as stored
    // with the accent-free text never matched an accented city, and a part of a name listed other
    // cities' customers ("Franca" within "Francisco Morato").
    r.E("lower(" + core::AplicarCollateSemAcento("cid.cid_cidade") + ") = lower(cast(:filtro_cidade as varchar(120)))",
        {{"filtro_cidade", db::Value(QString::fromStdString(core::RemoverAcentos(f.CidadeNome.trimmed().toStdString())))}});
    if (!f.CidadeUf.trimmed().isEmpty())
      r.E("upper(cid.cid_uf) = :filtro_uf", {{"filtro_uf", db::Value(f.CidadeUf.trimmed().toUpper())}});
  }
  if (f.Situacao >= 0 && f.Situacao <= 4)
    r.E("cli.cli_situacaocadastro = :filtro_situacao", {{"filtro_situacao", db::Value(f.Situacao)}});
  return r;
}

std::string OrdemClientes(const TFiltroClienteValores& f) {
  switch (f.Ordenacao) {
    case 1: return "pes.pes_nome_fantasia, cli.cli_idpk";
    case 2: return "pes.pes_cnpj_cpf, cli.cli_idpk";
    case 3: return "cid.cid_cidade, cli.cli_idpk";
    case 4: return "ende.end_logradouro, cli.cli_idpk";
    case 5: return "cli.sincronizacao desc, pes.pes_nome_razaosocial, cli.cli_idpk";
    default: return "pes.pes_nome_razaosocial, cli.cli_idpk";
  }
}

void LimparDadosCliente(TDadosCliente& d) {
  d.ClienteIdpk.clear();
  d.Nome.clear();
  d.Apelido.clear();
  d.Documento.clear();
  d.Cidade.clear();
  d.Uf.clear();
  d.Pendente = false;
}

std::vector<TDadosCliente> BuscarClientes(sale::ContextoVenda& ctx, const TConsultaClientes& c) {
  // The conditions on the customer beyond his company.
  TCondicaoSql w;
  if (c.SomenteDoUsuario)
    w.E("(exists (select 1 from cliente_usuario clu where clu.clu_cliente_idpk = cli.cli_idpk and clu.clu_usuario_idpk = :usuario) "
        "or not exists (select 1 from cliente_usuario clu2 where clu2.clu_cliente_idpk = cli.cli_idpk))",
        {{"usuario", db::Value(InteiroOuZero(c.UsuarioIdpk))}});
  // The words are looked for as typed, spaces included (" souza" is a name's second word); whether there
  // is a search and whether it is a code are told by the text without its outer spaces.
  const QString aparado = c.Busca.trimmed();
  const QString texto = aparado.isEmpty() ? QString() : db::TextoBusca(c.Busca, kLarguraBuscaCliente);
  // A search by words finds a customer by his person's names or document, or by his person's principal
  // addresses (which a customer whose person row is gone may still have).
  bool palavras = false, semPessoa = false;
  const bool porEndereco = c.Filtro.Cidade >= 0 || c.Filtro.Ordenacao == 3 || c.Filtro.Ordenacao == 4;
  TCondicaoSql uniao;  // the persons a search whose address matches many persons finds, when set
  if (!texto.isEmpty()) {
    TCondicaoSql doc;
    const QString documento = QString::fromStdString(core::LimparCpfCnpj(texto.toStdString()));
    if (documento.size() == 11 || documento.size() == 14)
      doc.E("pes.pes_cnpj_cpf like cast(:busca_doc as varchar(60)) escape '\\'",
            {{"busca_doc", db::Value(PadraoLike(documento).mid(1))}});
    bool inteiro = false;
    const long long n = aparado.toLongLong(&inteiro);
    if (inteiro && n != 0) {
      const QString digitos = QString::fromStdString(core::ExtrairNumeros(texto.toStdString()));
      TCondicaoSql codigo;
      if (const auto v = NumeroBusca(digitos)) codigo.E("cli.cli_codigoindividual = :busca_codigo", {{"busca_codigo", db::Value(*v)}});
      else codigo.E("1 = 0");
      codigo.Juntar(doc, " or ");
      w.E("(" + codigo.sql + ")", codigo.parametros);
    } else {
      palavras = true;
      bool muitos = false;
      TCondicaoSql t = CondicaoBuscaTexto({"pes.pes_nome_razaosocial", "pes.pes_nome_fantasia"}, texto, "busca", kLarguraBuscaCliente);
      const TCondicaoSql endereco = CondicaoEnderecoBusca(ctx, texto, semPessoa, muitos);
      if (muitos && !porEndereco) {
        // The addresses of many persons match (a city most customers live in): the persons matched by
        // their names or document, by a principal address's street and by its city are each found in
        // one pass over their table, and the page is chosen among their customers. Asking each
        // customer's addresses while walking the customers cost about three times the names' search.
        // The cities are matched to the addresses by hashing the two sets ("+ 0": no look-up of each
        // address's city by its key).
        t.Juntar(doc, " or ");
        const TCondicaoSql rua = CondicaoBuscaTexto({"e.end_logradouro"}, texto, "busca", kLarguraBuscaCliente);
        const TCondicaoSql cidade = CondicaoBuscaTexto({"c.cid_cidade"}, texto, "busca", kLarguraBuscaCliente);
        uniao.E("select pes.pes_idpk from pessoa pes where " + t.sql +
                    " union select e.end_pessoa_idpk from endereco e where e.end_principal = 1 and " + rua.sql +
                    " union select e.end_pessoa_idpk from endereco e join cidade c on c.cid_idpk + 0 = e.end_cidade_idpk + 0 "
                    "where e.end_principal = 1 and " + cidade.sql,
                t.parametros);
      } else {
        t.Juntar(endereco, " or ");
        t.Juntar(doc, " or ");
        w.E("(" + t.sql + ")", t.parametros);
      }
    }
  }
  w.Juntar(CondicaoFiltroCliente(c.Filtro));
  const db::Value empresa(InteiroOuZero(c.EmpresaIdpk));
  const std::string colunas = "cli.cli_idpk, cli.cli_pessoa_idpk, pes.pes_nome_razaosocial, pes.pes_nome_fantasia, pes.pes_cnpj_cpf, "
                              "cli.sincronizacao";
  const std::string ordem = OrdemClientes(c.Filtro);
  const char* ordemMantida = OrdemMantida(c.Filtro);
  db::Query q(*ctx.Leitura);
  if (ordemMantida && texto.isEmpty() && c.Filtro.Cidade < 0) {
    // The list's opening: the page walks the kept order of the company's customers and stops at its
    // last row; only its rows look for their person and the city of their main address.
    // The kept order leads the join (an outer join keeps it first), so the walk is its index's.
    TCondicaoSql p;
    p.E("clo.clo_empresa_idpk = :empresa and cli.cli_idpk is not null", {{"empresa", empresa}});
    p.Juntar(w);
    // The joins keep the page's order (each customer's rows follow it in turn): no second sort. A
    // customer with more than one principal address comes once for each and is read once, with the
    // city of the first by id.
    q.SetSQL("select pag.cli_idpk, pag.sincronizacao, pes.pes_nome_razaosocial, pes.pes_nome_fantasia, pes.pes_cnpj_cpf, "
             "cid.cid_cidade, cid.cid_uf, ende.end_idpk from (" + SqlPagina(c.Pular, c.Quantidade) +
             "cli.cli_idpk, cli.cli_pessoa_idpk, cli.sincronizacao from cliente_ordem clo left join cliente cli on "
             "cli.cli_idpk = clo.clo_cliente_idpk where " + p.sql + " order by " + ordemMantida +
             ") pag left join pessoa pes on pes.pes_idpk = pag.cli_pessoa_idpk left join endereco ende on "
             "ende.end_pessoa_idpk = pag.cli_pessoa_idpk and ende.end_principal = 1 left join cidade cid on "
             "cid.cid_idpk = ende.end_cidade_idpk");
    w = p;
  } else if (porEndereco) {
    w.E("cli.cli_empresa_idpk = :empresa", {{"empresa", empresa}});
    // Filtered or ordered by the address: every customer's address is needed to choose the page.
    q.SetSQL(SqlPagina(c.Pular, c.Quantidade) + colunas + ", cid.cid_cidade, cid.cid_uf from cliente cli left join pessoa pes on "
             "pes.pes_idpk = cli.cli_pessoa_idpk" + kJuncaoEndereco + " where " + w.sql + " order by " + ordem);
  } else {
    // The page is chosen without the customers' addresses; only its rows look for their address. A
    // search by words whose address matches few persons passes over the persons and looks up the
    // customer of those it matches alone (walking every customer of the company to look up his person
    // cost about a third of the names' match on top of it), unless a customer whose person is gone is
    // among those his address finds: then it walks the company's customers. One whose address matches
    // many persons starts from the persons the union finds and looks up their customers.
    w.E("cli.cli_empresa_idpk = :empresa", {{"empresa", empresa}});
    std::string fora = ordem;
    for (size_t i = 0; (i = fora.find("pes.", i)) != std::string::npos;) fora.replace(i, 4, "cli.");
    const std::string juncao =
        !uniao.Vazia() ? " from (" + uniao.sql + ") m join cliente cli on cli.cli_pessoa_idpk = m.pes_idpk left join pessoa pes on "
                         "pes.pes_idpk = cli.cli_pessoa_idpk"
        : palavras && !semPessoa ? " from pessoa pes join cliente cli on cli.cli_pessoa_idpk = pes.pes_idpk"
                                 : " from cliente cli left join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk";
    q.SetSQL("select cli.*, cid.cid_cidade, cid.cid_uf from (" + SqlPagina(c.Pular, c.Quantidade) + colunas + juncao +
             " where " + w.sql + " order by " + ordem + ") cli" + kJuncaoEndereco + " order by " + fora);
  }
  if (c.Planos) c.Planos->push_back(db::StatementPlan(*ctx.Leitura, q.SQL()));
  VincularCondicao(q, w);
  VincularCondicao(q, uniao);
  q.Open();
  // The columns by position, looked up once for the page rather than by name for every row.
  const auto coluna = [&](const char* nome) -> const db::Field& { return q.FieldByName(nome); };
  const db::Field &idpk = coluna("cli_idpk"), &nome = coluna("pes_nome_razaosocial"), &apelido = coluna("pes_nome_fantasia"),
                  &documento = coluna("pes_cnpj_cpf"), &cidade = coluna("cid_cidade"), &uf = coluna("cid_uf"),
                  &sincronizacao = coluna("sincronizacao");
  const db::Field* endereco = q.FindField("end_idpk");
  std::vector<TDadosCliente> r;
  r.reserve(static_cast<size_t>(q.RecordCount()));
  long long anterior = 0, enderecoAnterior = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    if (endereco) {
      // A customer's further principal addresses: only the city of the first by id is kept.
      const long long id = idpk.AsLargeInt();
      const long long e = endereco->IsNull() ? std::numeric_limits<long long>::max() : endereco->AsLargeInt();
      if (!r.empty() && id == anterior) {
        if (e < enderecoAnterior) {
          enderecoAnterior = e;
          r.back().Cidade = cidade.AsQString();
          r.back().Uf = uf.AsQString();
        }
        continue;
      }
      anterior = id;
      enderecoAnterior = e;
    }
    TDadosCliente& d = r.emplace_back();
    LimparDadosCliente(d);
    d.ClienteIdpk = idpk.AsQString().trimmed();
    d.Nome = nome.AsQString();
    d.Apelido = apelido.AsQString();
    d.Documento = QString::fromStdString(core::FormatarCpfCnpj(documento.GetValue().AsBytes()));
    d.Cidade = cidade.AsQString();
    d.Uf = uf.AsQString();
    d.Pendente = !sincronizacao.IsNull() && sincronizacao.AsInteger() == 1;
  }
  return r;
}

std::vector<std::pair<QString, QString>> CidadesClientes(sale::ContextoVenda& ctx, const QString& empresa) {
  auto q = ctx.Ler("select distinct cid.cid_cidade, cid.cid_uf from endereco left outer join cidade cid on cid.cid_idpk = "
                   "end_cidade_idpk where (end_empresa_idpk = :empresa) and cid.cid_cidade <> '' order by cid.cid_cidade, cid.cid_uf",
                   {{"empresa", db::Value(InteiroOuZero(empresa))}});
  std::vector<std::pair<QString, QString>> r;
  for (q->First(); !q->Eof(); q->Next()) r.emplace_back(Txt(*q, "cid_cidade"), Txt(*q, "cid_uf"));
  return r;
}

TDetalhesCliente DetalhesCliente(sale::ContextoVenda& ctx, const QString& clienteIdpk) {
  TDetalhesCliente d;
  DetalhesCliente(ctx, clienteIdpk, d);
  return d;
}

void DetalhesCliente(sale::ContextoVenda& ctx, const QString& clienteIdpk, TDetalhesCliente& d) {
  bool ok = false;
  const long long id = clienteIdpk.trimmed().toLongLong(&ok);
  if (!ok) return;
  auto c = ctx.Ler("select cli.cli_codigoindividual, pes.pes_idpk, pes.pes_nome_razaosocial, pes.pes_cnpj_cpf, pes.pes_ie_rg from "
                   "cliente cli left outer join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk where cli.cli_idpk = :id",
                   {{"id", db::Value(id)}});
  if (c->IsEmpty()) return;
  d.Existe = true;
  d.Codigo = Txt(*c, "cli_codigoindividual");
  d.Nome = Txt(*c, "pes_nome_razaosocial");
  d.Documento = QString::fromStdString(core::FormatarCpfCnpj(c->FieldByName("pes_cnpj_cpf").AsString()));
  d.RgIe = Txt(*c, "pes_ie_rg");
  const db::Value pessoa = c->FieldByName("pes_idpk").IsNull() ? db::Value() : db::Value(static_cast<long long>(c->FieldByName("pes_idpk").AsLargeInt()));
  d.Cidade = QStringLiteral("/");
  if (pessoa.IsNull()) return;
  auto e = ctx.Ler("select first 1 end_logradouro, end_numero, end_complemento, end_bairro, end_cep, cid.cid_cidade, cid.cid_uf from "
                   "endereco left outer join cidade cid on cid.cid_idpk = end_cidade_idpk where end_pessoa_idpk = :p "
                   "order by end_principal, end_idpk",
                   {{"p", pessoa}});
  if (!e->IsEmpty()) {
    d.Cidade = Txt(*e, "cid_cidade") + QStringLiteral("/") + Txt(*e, "cid_uf");
    d.Endereco = (Txt(*e, "end_logradouro") + QStringLiteral(" ") + Txt(*e, "end_numero")).trimmed() + QStringLiteral(" ") +
                 Txt(*e, "end_complemento") + QStringLiteral(", ") + Txt(*e, "end_bairro") + QStringLiteral(" ") +
                 QString::fromStdString(core::FormatarCep(e->FieldByName("end_cep").AsString()));
  } else {
    d.Endereco = QStringLiteral(" , ");
  }
  auto m = ctx.Ler("select first 1 ema_email from email where ema_pessoa_idpk = :p", {{"p", pessoa}});
  if (!m->IsEmpty()) d.Email = Txt(*m, "ema_email");
  auto t = ctx.Ler("select first 1 tel_telefone from telefone where tel_pessoa_idpk = :p", {{"p", pessoa}});
  if (!t->IsEmpty()) d.Telefone = QString::fromStdString(core::FormatarTelefone(t->FieldByName("tel_telefone").AsString()));
}

}  // namespace kv::backoffice
