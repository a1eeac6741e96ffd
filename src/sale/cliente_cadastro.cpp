/*
 * Loads, checks and saves a customer whose data is spread over the person, customer, address,
 * phone and e-mail tables. Carregar fills a TDadosCliente for editing, and Salvar validates it and
 * writes the five tables in one transaction. When an existing customer was changed, the same
 * transaction also refreshes its sales that were not sent yet. Ids may arrive blank: Salvar
 * creates the missing ones and hands them back in the caller's object once everything has
 * succeeded. Documents, postal codes and phones are punctuated on loading and stripped again on
 * saving.
 */
#include "sale/cliente_cadastro.h"

#include "core/db/record_editor.h"
#include "core/formatacao.h"
#include "core/validacao.h"

namespace kv::sale {

namespace {

// The length check, the duplicate search and the save all go through this one cleaning, so they
// judge and store the same text.
std::string Limpo(const QString& documento) { return core::LimparCpfCnpj(documento.trimmed().toStdString()); }
QString Digitos(const QString& t) { return QString::fromStdString(core::ExtrairNumeros(t.toStdString())); }

// Turns a blank or unreadable id into 0 instead of throwing. Salvar depends on this: a new
// record's blank id finds no row to load and so takes the insert path.
long long IdOuZero(const QString& id) {
  bool ok = false;
  const long long v = id.trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

// Trims, as suits ids and one-letter codes. Names and addresses are loaded with Texto instead, so
// the form shows them as stored.
QString Campo(db::Query& q, const char* nome) { return Texto(q, nome).trimmed(); }

// The person's first address: the one an edit shows and the one its save writes.
constexpr const char* kOrdemEndereco = "end_principal";

}  // namespace

// Stops at the first problem, in the order name, postal code, phone, document. The exception
// carries the field at fault, so the caller can tell which one to correct. Salvar calls it before
// opening the transaction.
void TClienteCadastro::Validar(const TDadosCliente& d) {
  using C = EClienteCadastro::Campo;
  if (d.Nome.trimmed().isEmpty())
    throw EClienteCadastro(C::Nome, d.PessoaFisica ? "Nome do cliente não informado."
                                                   : "Razão social do cliente não informada");
  // end_cep and tel_telefone keep 8 and 14 digits: more (the keypad keeps every key typed) failed the
  // save with the database's words.
  if (Digitos(d.Cep).size() > 8) throw EClienteCadastro(C::Cep, "O CEP informado é inválido");
  // Counts digits after punctuation is dropped, so a mask does not use up the limit. There is no
  // minimum: a short or blank phone passes.
  if (Digitos(d.Telefone).size() > 14) throw EClienteCadastro(C::Telefone, "O telefone informado é inválido");
  const std::string doc = Limpo(d.Documento);
  // The document is optional; a blank one skips the length checks, whichever kind of person it is.
  if (doc.empty()) return;
  // Only the length: a document with wrong check digits is the operator's to keep.
  if (d.PessoaFisica && doc.size() != 11) throw EClienteCadastro(C::Documento, "O CPF informado é inválido");
  if (!d.PessoaFisica && doc.size() != 14) throw EClienteCadastro(C::Documento, "O CNPJ informado é inválido");
}

std::string TClienteCadastro::MensagemDocumentoDuplicado(const QString& documento) {
  return "Desculpe, já existe outro cliente com este documento cadastrado (" + core::FormatarCpfCnpj(Limpo(documento)) +
         ").";
}

// Returns false for an unknown customer and leaves d as it was. The person is joined with an outer
// join, so a customer row without one still loads.
bool TClienteCadastro::Carregar(const QString& clienteIdpk, TDadosCliente& d) {
  auto q = ctx_.Ler(
      "select * from cliente cli left outer join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk "
      "where cli.cli_idpk = :id",
      {{"id", db::Value(IdOuZero(clienteIdpk))}});
  if (q->IsEmpty()) return false;
  // Starts from a blank record, so that an address, phone or e-mail this customer lacks does not
  // keep the value of the one loaded before.
  d = TDadosCliente{};
  d.ClienteIdpk = Campo(*q, "cli_idpk");
  d.PessoaIdpk = Campo(*q, "pes_idpk");
  d.Nome = Texto(*q, "pes_nome_razaosocial");
  d.Fantasia = Texto(*q, "pes_nome_fantasia");
  d.Responsavel = Texto(*q, "pes_responsavel");
  d.PessoaFisica = Campo(*q, "pes_tipo_pessoa") == QLatin1String("F");
  // Only companies get a tax regime here. Values 0 and 1 are kept, while null or any other value
  // becomes 2: a stored 3 is shown as 2.
  if (!d.PessoaFisica) {
    const int crt = q->FieldByName("pes_crt").IsNull() ? 2 : q->FieldByName("pes_crt").AsInteger();
    d.Regime = (crt == 0 || crt == 1) ? crt : 2;
  }
  // A code outside the accepted range leaves the record's default in place. Salvar in turn writes
  // IndicadorIe only above 0 and Perfil only from 0 up, so an unset choice does not overwrite the
  // column.
  const int ind = q->FieldByName("cli_indicadorie").AsInteger();
  if (ind == 1 || ind == 2 || ind == 3) d.IndicadorIe = ind;
  d.ConsumidorFinal = q->FieldByName("cli_consumidorfinal").AsInteger() == 1;
  const int perfil = q->FieldByName("cli_fiscal_perfil").AsInteger();
  if (perfil >= 0 && perfil <= 2) d.Perfil = perfil;
  d.InfAdic = Texto(*q, "cli_nota_fiscal_infadic");
  d.Documento = QString::fromStdString(core::FormatarCpfCnpj(Texto(*q, "pes_cnpj_cpf").toStdString()));
  // When formatting gives nothing back, the stored text is shown as it is; otherwise the form
  // would look as if no document existed and the next save would erase it.
  if (d.Documento.isEmpty()) d.Documento = Texto(*q, "pes_cnpj_cpf");
  d.RgIe = Texto(*q, "pes_ie_rg");
  const db::Value pessoa(IdOuZero(d.PessoaIdpk));
  // Uses the same ordering constant as the address step in Salvar, so the address shown and the
  // one changed follow one rule. Change it in one place only, through kOrdemEndereco.
  const std::string sqlEndereco =
      "select first 1 e.*, cid.cid_cidade, cid.cid_uf from endereco e left outer join cidade cid on cid.cid_idpk = "
      "e.end_cidade_idpk where e.end_pessoa_idpk = :p order by " + std::string(kOrdemEndereco);
  auto e = ctx_.Ler(sqlEndereco.c_str(), {{"p", pessoa}});
  if (!e->IsEmpty()) {
    d.CidadeIdpk = Campo(*e, "end_cidade_idpk");
    d.Cep = QString::fromStdString(core::FormatarCep(core::ExtrairNumeros(Texto(*e, "end_cep").toStdString())));
    d.Logradouro = Texto(*e, "end_logradouro");
    d.Numero = Texto(*e, "end_numero");
    d.Complemento = Texto(*e, "end_complemento");
    d.Bairro = Texto(*e, "end_bairro");
    d.Cidade = Texto(*e, "cid_cidade");
    d.Uf = Texto(*e, "cid_uf");
  }
  auto m = ctx_.Ler("select first 1 ema_email from email where ema_pessoa_idpk = :p",
                    {{"p", pessoa}});
  if (!m->IsEmpty()) d.Email = Texto(*m, "ema_email");
  auto t = ctx_.Ler("select first 1 tel_telefone from telefone where tel_pessoa_idpk = :p",
                    {{"p", pessoa}});
  if (!t->IsEmpty()) d.Telefone = QString::fromStdString(core::FormatarTelefone(Texto(*t, "tel_telefone").toStdString()));
  return true;
}

// Answers only for a complete document of 11 or 14 characters, so customers without one do not
// clash with each other. It searches persons of the open company, hence a person who is not yet a
// customer also counts as a match.
bool TClienteCadastro::DocumentoExisteLocal(const QString& documento) {
  const std::string doc = Limpo(documento);
  if (doc.size() != 11 && doc.size() != 14) return false;
  auto q = ctx_.Escrever(
      "select count(*) as qtde from pessoa where pes_cnpj_cpf = :doc and pes_empresa_idpk = :empresa",
      {{"doc", db::Value(doc)}, {"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
  return q->FieldByName("qtde").AsInteger() > 0;
}

TClienteCadastro::TResultado TClienteCadastro::Salvar(TDadosCliente& d) {
  Validar(d);
  // All changes go to a copy. If the transaction fails, d keeps its blank ids, and a new attempt
  // inserts again instead of trying to edit ids that were rolled back.
  TDadosCliente novo = d;
  TResultado resultado = TResultado::Cadastrado;
  const db::Value empresa = IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk);
  const QDateTime agora = ctx_.Agora();
  ctx_.ExecInTransaction([&] {
    // A customer registered at the counter may have been uploaded while its form was open: the automatic
    // synchronisation gave it the server's id and kept its person. Saved under the old id, it became a
    // second customer of the same person and the correction never reached the first; it is found by its person.
    if (novo.ClienteIdpk.trimmed().startsWith(QLatin1Char('-')) && !novo.PessoaIdpk.trimmed().isEmpty()) {
      // rdb$database has a single row, so both answers come in one result. If the form holds -5
      // and the customer is now 812, existe is 0 and atual is 812, and the save goes to 812. While
      // -5 still exists it is kept. The descending order puts a positive id ahead of a negative
      // one.
      auto q = ctx_.Escrever(
          "select (select count(*) from cliente where cli_idpk = :cliente) as existe, "
          "(select first 1 cli_idpk from cliente where cli_pessoa_idpk = :pessoa order by cli_idpk desc) as atual "
          "from rdb$database",
          {{"cliente", db::Value(IdOuZero(novo.ClienteIdpk))}, {"pessoa", db::Value(IdOuZero(novo.PessoaIdpk))}});
      if (q->FieldByName("existe").AsInteger() == 0 && !q->FieldByName("atual").IsNull())
        novo.ClienteIdpk = Campo(*q, "atual");
    }
    // Tested for new customers only, since an existing one would find its own person. It must come
    // before the person is written below, or the new row would count as its own duplicate.
    if (novo.ClienteIdpk.trimmed().isEmpty() && DocumentoExisteLocal(novo.Documento))
      throw EClienteCadastro(EClienteCadastro::Campo::Documento, MensagemDocumentoDuplicado(novo.Documento), true);

    db::RecordEditor pes(*ctx_.Escrita, ctx_.TransacaoEscrita, "pessoa");
    // The row found or not found decides between edit and insert, not the id's text. An id whose
    // row no longer exists is replaced by a new one.
    if (pes.Load({{"pes_idpk", db::Value(IdOuZero(novo.PessoaIdpk))}})) {
      pes.Edit();
    } else {
      novo.PessoaIdpk = QString::number(ctx_.MinCode("pes_idpk", "pessoa"));
      pes.Append();
      pes.Set("pes_idpk", db::Value(IdOuZero(novo.PessoaIdpk)));
      pes.Set("pes_empresa_idpk", empresa);
    }
    // A negative regime means none was given, and the stored one is left alone.
    if (novo.Regime >= 0) pes.Set("pes_crt", novo.Regime);
    pes.Set("pes_tipo_pessoa", novo.PessoaFisica ? "F" : "J");
    // Trimmed: these texts go into the fiscal note's recipient, whose schema refuses a text that begins
    // or ends with a blank, so a name typed with one would get the note rejected.
    pes.Set("pes_nome_razaosocial", novo.Nome.trimmed());
    pes.Set("pes_nome_fantasia", novo.Fantasia.trimmed());
    pes.Set("pes_responsavel", novo.Responsavel.trimmed());
    pes.Set("pes_cnpj_cpf", Limpo(novo.Documento));
    pes.Set("pes_ie_rg", novo.RgIe.trimmed());
    pes.Set("pes_ultima_alteracao", agora);
    pes.Post();

    db::RecordEditor cli(*ctx_.Escrita, ctx_.TransacaoEscrita, "cliente");
    // Also decides the result. It must follow the id correction above, so that a customer
    // renumbered meanwhile is edited and reported as changed.
    if (cli.Load({{"cli_idpk", db::Value(IdOuZero(novo.ClienteIdpk))}})) {
      resultado = TResultado::Alterado;
      cli.Edit();
    } else {
      resultado = TResultado::Cadastrado;
      novo.ClienteIdpk = QString::number(ctx_.MinCode("cli_idpk", "cliente"));
      cli.Append();
      cli.Set("cli_idpk", db::Value(IdOuZero(novo.ClienteIdpk)));
      cli.Set("cli_empresa_idpk", empresa);
      // The link to the person is set at insertion alone; later edits do not move a customer to
      // another person.
      cli.Set("cli_pessoa_idpk", db::Value(IdOuZero(novo.PessoaIdpk)));
      cli.Set("cli_ultima_alteracao", agora);
    }
    if (novo.IndicadorIe > 0) cli.Set("cli_indicadorie", novo.IndicadorIe);
    cli.Set("cli_consumidorfinal", novo.ConsumidorFinal ? 1 : 0);
    if (novo.Perfil >= 0) cli.Set("cli_fiscal_perfil", novo.Perfil);
    cli.Set("cli_nota_fiscal_infadic", novo.InfAdic);
    // Set on edits as well as inserts. In the sales table, 1 is the value AtualizarVendasPendentes
    // takes as not sent yet.
    cli.Set("sincronizacao", 1);
    cli.Post();

    // Each of these edits the person's first row alone, found again by its own id: a person downloaded
    // with several addresses, phones or e-mails keeps the others as they are.
    const db::Value pessoa(IdOuZero(novo.PessoaIdpk));
    db::RecordEditor end(*ctx_.Escrita, ctx_.TransacaoEscrita, "endereco");
    if (end.LoadFirst({{"end_pessoa_idpk", pessoa}}, "end_idpk", kOrdemEndereco)) {
      end.Edit();
    } else {
      end.Append();
      end.Set("end_idpk", db::Value(ctx_.MinCode("end_idpk", "endereco")));
      end.Set("end_pessoa_idpk", pessoa);
      end.Set("end_empresa_idpk", empresa);
      // These flags belong to a newly created address; an existing one keeps the uses it already
      // had.
      end.Set("end_principal", 1);
      end.Set("end_tipogeral", 1);
      end.Set("end_tipoentrega", 1);
      end.Set("end_tipocorrespondencia", 1);
    }
    // Trimmed: the fiscal note's recipient address refuses a text with a blank at either end.
    end.Set("end_logradouro", novo.Logradouro.trimmed());
    end.Set("end_numero", novo.Numero.trimmed());
    end.Set("end_complemento", novo.Complemento.trimmed());
    end.Set("end_bairro", novo.Bairro.trimmed());
    end.Set("end_cep", Digitos(novo.Cep));
    // A blank city is stored as null and not as 0, which would point to a city.
    end.Set("end_cidade_idpk", IdOuNulo(novo.CidadeIdpk));
    end.Post();

    db::RecordEditor tel(*ctx_.Escrita, ctx_.TransacaoEscrita, "telefone");
    if (tel.LoadFirst({{"tel_pessoa_idpk", pessoa}}, "tel_idpk")) {
      tel.Edit();
    } else {
      tel.Append();
      tel.Set("tel_idpk", db::Value(ctx_.MinCode("tel_idpk", "telefone")));
      tel.Set("tel_empresa_idpk", empresa);
      tel.Set("tel_pessoa_idpk", pessoa);
      tel.Set("tel_principal", 1);
    }
    // Written even when blank: clearing the phone on the form empties the row instead of deleting
    // it. Carregar puts the punctuation back.
    tel.Set("tel_telefone", Digitos(novo.Telefone));
    tel.Set("tel_ultima_alteracao", agora);
    tel.Post();

    db::RecordEditor ema(*ctx_.Escrita, ctx_.TransacaoEscrita, "email");
    if (ema.LoadFirst({{"ema_pessoa_idpk", pessoa}}, "ema_idpk")) {
      ema.Edit();
    } else {
      ema.Append();
      ema.Set("ema_idpk", db::Value(ctx_.MinCode("ema_idpk", "email")));
      ema.Set("ema_empresa_idpk", empresa);
      ema.Set("ema_pessoa_idpk", pessoa);
      // A first e-mail is enabled for each of these uses; editing an existing one changes the
      // address but not its flags.
      for (const char* c : {"ema_geral", "ema_comercial", "ema_financeiro", "ema_documentos_fiscais", "ema_principal"})
        ema.Set(c, 1);
    }
    // Trimmed: the fiscal note's recipient e-mail refuses a blank at either end.
    ema.Set("ema_email", novo.Email.trimmed());
    ema.Set("ema_ultima_alteracao", agora);
    ema.Post();

    // Must stay last, because the method reads back the rows written above. A customer just
    // inserted has a new id that no sale carries, so the step is skipped.
    if (resultado == TResultado::Alterado) AtualizarVendasPendentes(novo);
  });
  // Hands back the new or corrected ids after the transaction has succeeded, so that a second save
  // from the same form edits this customer instead of adding another.
  d = novo;
  return resultado;
}

// Takes most values from the rows just saved, in the writing transaction, and the phone from d, as
// the query does not join the phone table.
void TClienteCadastro::AtualizarVendasPendentes(const TDadosCliente& d) {
  // The sales of this customer not sent yet carry its new data; sent ones keep what they were sent with.
  auto q = ctx_.Escrever(
      "select first 1 pes.*, cli.*, e.end_cep, e.end_logradouro, e.end_numero, e.end_complemento, e.end_bairro, "
      "cid.cid_cidade, cid.cid_uf, cid.cid_pais_idpk from cliente cli "
      "left outer join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk "
      "left join endereco e on e.end_pessoa_idpk = cli.cli_pessoa_idpk "
      "left join cidade cid on cid.cid_idpk = e.end_cidade_idpk "
      "where cli.cli_idpk = :id order by e.end_logradouro desc",
      {{"id", db::Value(IdOuZero(d.ClienteIdpk))}});
  if (q->IsEmpty()) return;
  auto texto = [&](const char* c) { return db::Value(Texto(*q, c)); };
  // Restricted to this customer's sales with sincronizacao 1. Codes that are null stay null in the
  // sale, so "not informed" is not confused with 0; the country is the exception and becomes 0
  // when the city has none.
  ctx_.Escrever(
      "update venda set ven_cliente_nome = :nome, ven_cliente_apelido = :apelido, ven_cliente_documento = :doc, "
      "ven_cliente_responsavel = :resp, ven_cliente_consumidorfinal = :cf, ven_cliente_crt = :crt, "
      "ven_cliente_indicadorie = :ind, ven_cliente_perfil = :perfil, ven_cliente_fone = :fone, ven_cliente_cep = :cep, "
      "ven_cliente_logradouro = :logr, ven_cliente_logradouro_numero = :num, ven_cliente_complemento = :compl, "
      "ven_cliente_bairro = :bairro, ven_cliente_cidade = :cidade, ven_cliente_uf = :uf, "
      "ven_cliente_pais_codigo = :pais where ven_cliente_idpk = :id and sincronizacao = 1",
      {{"nome", texto("pes_nome_razaosocial")},
       {"apelido", texto("pes_nome_fantasia")},
       {"doc", texto("pes_cnpj_cpf")},
       {"resp", texto("pes_responsavel")},
       {"cf", q->FieldByName("cli_consumidorfinal").IsNull() ? db::Value() : db::Value(q->FieldByName("cli_consumidorfinal").AsInteger())},
       {"crt", q->FieldByName("pes_crt").IsNull() ? db::Value() : db::Value(q->FieldByName("pes_crt").AsInteger())},
       {"ind", q->FieldByName("cli_indicadorie").IsNull() ? db::Value() : db::Value(q->FieldByName("cli_indicadorie").AsInteger())},
       {"perfil", q->FieldByName("cli_fiscal_perfil").IsNull() ? db::Value() : db::Value(q->FieldByName("cli_fiscal_perfil").AsInteger())},
       {"fone", db::Value(Digitos(d.Telefone))},
       {"cep", db::Value(Digitos(Texto(*q, "end_cep")))},
       {"logr", texto("end_logradouro")},
       {"num", texto("end_numero")},
       {"compl", texto("end_complemento")},
       {"bairro", texto("end_bairro")},
       {"cidade", texto("cid_cidade")},
       {"uf", texto("cid_uf")},
       {"pais", db::Value(q->FieldByName("cid_pais_idpk").IsNull() ? 0 : q->FieldByName("cid_pais_idpk").AsInteger())},
       {"id", db::Value(IdOuZero(d.ClienteIdpk))}});
}

}  // namespace kv::sale
