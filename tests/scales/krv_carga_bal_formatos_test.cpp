// Every format on the hand-built load (three products, two operators) that reaches each record the
// format has: the files written, in saving order, and each file byte for byte against lines written
// from the layout tables with their positions noted.
#include <map>

#include "krv_carga_bal_teste.h"

namespace kv::scales::teste {
namespace {

// Fills the same load for each model, generates its files in a new folder and compares them with
// bytes spelled out here. Gerar returns the names in saving order, the contents by name and the
// load itself; a test checks the names, then the contents through Conferir, then the recipe codes
// left on the products. Records shared by several layouts come from helper functions and
// constants, so changing one moves the expectation of every test that uses it. The helpers keep
// one product order: cheese, bread, mortadella.
const std::string kPao = "P\xC3O FRANC\xCAS";  // "PÃO FRANCÊS" in Windows-1252
const std::string kQueijo = "QUEIJO MINAS";
// At 35 characters this name fits the 50-wide fields and overflows the others: it is expected cut
// to 20 in Urano, 22 in Filizola, 24 in the key records and Ramuza, and 30 in the first UranoS
// record.
const std::string kMortadela = "MORTADELA DEFUMADA ESPECIAL DA CASA";
// The recipes of the first and third products. The second product's is just "ab", which Toledo,
// Urano and UranoS write as it stands and the separate recipe files leave out.
const std::string kReceitaA = "LEITE, SAL E COALHO";
const std::string kReceitaC = "CARNE SUINA, SAL";

struct Gerado {
  // The map below sorts by name, so only this list can show files saved in the wrong order or
  // listed twice.
  std::vector<std::string> nomes;            // ArquivosGerados, folder taken off
  std::map<std::string, std::string> bytes;  // file name -> contents
  // Kept after the files are written because GerarArquivos can change the recipe codes of the
  // products, which each test reads afterwards. Holding a unique_ptr also makes Gerado movable but
  // not copyable.
  std::unique_ptr<TKrvCargaBal> carga;
};

Gerado Gerar(TKrvCargaBalModelo modelo) {
  Gerado g;
  g.carga = std::make_unique<TKrvCargaBal>();
  CargaCompleta(*g.carga);
  // The layout has to be chosen on the load before GerarArquivos, whose only argument is the
  // folder.
  g.carga->Modelo = modelo;
  const std::string pasta = kv::test::NewTempDir("carga");
  g.carga->GerarArquivos(pasta);
  for (const std::string& caminho : g.carga->ArquivosGerados()) {
    // With start 0, rfind can match only at the front, so this is a starts-with test. The name is
    // then what follows the folder and its slash: with the 6-character folder "/tmp/x", substr(7)
    // of "/tmp/x/TARA.TXT" gives "TARA.TXT".
    EXPECT_EQ(caminho.rfind(pasta + "/", 0), 0u) << caminho;
    const std::string nome = caminho.substr(pasta.size() + 1);
    g.nomes.push_back(nome);
    g.bytes[nome] = Ler(caminho);
  }
  return g;
}

// ---- MGV records shared by the MGV layouts and Triunfo ----

std::string ItemMgv(bool mgv5, int n) {
  // The MGV5 record keeps these two fields but expects zeros, in step with its not writing
  // CAMPEXT1.TXT and CAMPEXT2.TXT. Otherwise 0006 and 0008 must equal the codes that open the
  // records in CampExt1 and CampExt2.
  const std::string e1 = mgv5 ? "0000" : "0006", e2 = mgv5 ? "0000" : "0008";
  // The product with the most links. Its codes must agree with the other helpers: 000042 at 69
  // with TxInfo, 000007 at 79 with kNutriA45, 0003 at 87 with TxForn, 0002 at 119 with the tares,
  // 0004 at 123 with Fraciona and 0005 at 135 with Conserva. The final field fixes the length: 139
  // + 12 - 1 = 150.
  if (n == 0)
    return L({{1, "01"},
              {3, "0"},
              {4, "000042"},
              {10, "002990"},
              {16, "010"},
              {19, P(kQueijo, 50)},
              {69, "000042"},
              {75, "0000"},
              {79, "000007"},
              {85, "1"},
              {86, "0"},
              {87, "0003"},
              {91, "000000000123"},
              {103, Z(11)},
              {114, "0"},
              {115, "0000"},
              {119, "0002"},
              {123, "0004"},
              {127, e1},
              {131, e2},
              {135, "0005"},
              {139, "000007891000"}},
             150);
  // The 1 at position 3 goes with the U that Filizola and Urano write for this product. It links
  // only to nutrition 000008 and tare 0009; the zero recipe code at 69 matches TXINFO.TXT having
  // no line for it.
  if (n == 1)
    return L({{1, "02"},      {3, "1"},      {4, "000007"},  {10, "000075"}, {16, "001"},   {19, P(kPao, 50)},
              {69, "000000"}, {75, "0000"},  {79, "000008"}, {85, "1"},      {86, "1"},     {87, "0000"},
              {91, Z(12)},    {103, Z(11)},  {114, "0"},     {115, "0000"},  {119, "0009"}, {123, "0000"},
              {127, "0000"},  {131, "0000"}, {135, "0000"},  {139, Z(12)}},
             150);
  // Shares supplier 0003 and tare 0002 with the first product and has no nutrition code. Its price
  // lies just under 3,00: this layout drops the fraction of a cent and gives 000299, while the
  // Urano layouts round it to 3,00.
  return L({{1, "01"},      {3, "0"},      {4, "001234"},  {10, "000299"}, {16, "030"},   {19, P(kMortadela, 50)},
            {69, "000900"}, {75, "0000"},  {79, "000000"}, {85, "1"},      {86, "1"},     {87, "0003"},
            {91, Z(12)},    {103, Z(11)},  {114, "0"},     {115, "0000"},  {119, "0002"}, {123, "0000"},
            {127, "0000"},  {131, "0000"}, {135, "0000"},  {139, Z(12)}},
           150);
}

// The codes 01 and 02 are the ones that open the item records, so both places must change
// together.
std::string Depto() {
  // The third product's "frios" equals the first's "FRIOS" but for case: one line.
  return Arquivo({L({{1, "01"}, {3, P("FRIOS", 40)}}, 42), L({{1, "02"}, {3, P("PADARIA", 40)}}, 42)});
}

// Only two lines, since the second product's recipe is not written. The codes are parameters
// because MGV5Ver1 numbers recipes by item code: the third product is 001234 there and 000900 in
// the other layouts that use this helper.
std::string TxInfo(const std::string& codigoA, const std::string& codigoC) {
  return Arquivo({L({{1, codigoA}, {7, P("INGREDIENTES", 100)}, {107, P(kReceitaA, 840)}}, 946),
                  L({{1, codigoC}, {7, B(100)}, {107, P(kReceitaC, 840)}}, 946)});
}

// Nutrition of the first product. Its code 000007 also happens to be the second product's item
// code; the link goes through the nutrition code in the item record, never through the item code.
// MGV7 and Triunfo place this string whole at the start of their longer records.
const std::string kNutriA45 = L({{1, "N"},
                                 {2, "000007"},
                                 {8, "0"},
                                 {9, "030"},
                                 {12, "0"},
                                 {13, "01"},
                                 {15, "3"},
                                 {16, "07"},
                                 {18, "0098"},
                                 {22, "0012"},
                                 {26, "065"},
                                 {29, "078"},
                                 {32, "049"},
                                 {35, "000"},
                                 {38, "000"},
                                 {41, "00005"}},
                                45);
// Nutrition of the second product, reached through code 000008. The 0028 at position 22 is a cut
// value: Ramuza writes the same quantity in tenths, as 285, so the last digit is lost here.
const std::string kNutriB45 = L({{1, "N"},
                                 {2, "000008"},
                                 {8, "0"},
                                 {9, "050"},
                                 {12, "2"},
                                 {13, "01"},
                                 {15, "0"},
                                 {16, "05"},
                                 {18, "0135"},
                                 {22, "0028"},
                                 {26, "043"},
                                 {29, "010"},
                                 {32, "002"},
                                 {35, "000"},
                                 {38, "011"},
                                 {41, "00030"}},
                                45);

// The tare record of MGV5, MGV5Ver1 and Triunfo. Three products give two lines because the first
// and third share tare 0002.
std::string Tara30() {
  return Arquivo({L({{1, "0002"}, {5, "000015"}, {11, P("POTE PEQUENO", 20)}}, 30),
                  L({{1, "0009"}, {5, "000005"}, {11, P("SACO PAPEL", 20)}}, 30)});
}

// The MGV6 and MGV7 form of the same two tares. A leading N and the added fields at 6 and 13 move
// the name from position 11 to 19 and the length from 30 to 38.
std::string Tara38() {
  return Arquivo({L({{1, "N"}, {2, "0002"}, {6, "0"}, {7, "000015"}, {13, "000000"}, {19, P("POTE PEQUENO", 20)}}, 38),
                  L({{1, "N"}, {2, "0009"}, {6, "1"}, {7, "000005"}, {13, "000050"}, {19, P("SACO PAPEL", 20)}}, 38)});
}

// One record although two products carry supplier code 0003: a shared entry is written once. The
// five text lines are always present, used or not, which gives 4 + 100 + 5 * 56 = 384 bytes.
std::string TxForn() {
  return Arquivo({L({{1, "0003"},
                     {5, P("LATICINIO", 100)},
                     {105, P("LATICINIOS SERRA LTDA", 56)},
                     {161, P("CNPJ 00.000.000/0001-00", 56)},
                     {217, B(56)},
                     {273, B(56)},
                     {329, B(56)}},
                    384)});
}

// Three text lines instead of the five in TxForn, so 4 + 100 + 3 * 56 = 272 bytes. Conserva has
// the same shape.
std::string Fraciona() {
  return Arquivo({L(
      {{1, "0004"}, {5, P("FRACIONADO", 100)}, {105, P("FRACIONADO NA LOJA", 56)}, {161, B(56)}, {217, B(56)}}, 272)});
}

std::string Conserva() {
  return Arquivo(
      {L({{1, "0005"}, {5, P("REFRIGERADO", 100)}, {105, P("MANTER ENTRE 2 E 8 C", 56)}, {161, B(56)}, {217, B(56)}},
         272)});
}

// Expected only when Mgv is called with extras. Its code 0006 is the value of e1 in ItemMgv.
std::string CampExt1() {
  return Arquivo({L({{1, "0006"},
                     {5, P("ALERGICOS", 100)},
                     {105, P("CONTEM LACTOSE", 56)},
                     {161, P("CONTEM LEITE", 56)},
                     {217, B(56)},
                     {273, B(56)},
                     {329, B(56)}},
                    384)});
}

// Goes with CampExt1 under the same flag; its code 0008 is the value of e2 in ItemMgv.
std::string CampExt2() {
  return Arquivo({L({{1, "0008"},
                     {5, P("ORIGEM", 100)},
                     {105, P("MINAS GERAIS", 56)},
                     {161, B(56)},
                     {217, B(56)},
                     {273, B(56)},
                     {329, B(56)}},
                    384)});
}

// Returned as separate lines so that MGV5 can expect them alone while other layouts put headers in
// front. The lines follow the order of the products, not of the keys, which run 05, 03, 06.
std::vector<std::string> Teclas() {
  return {L({{1, "01"}, {3, "1"}, {4, "05"}, {6, "000042"}, {12, "0"}, {13, P(kQueijo, 24)}, {37, B(255)}}, 291),
          L({{1, "02"}, {3, "2"}, {4, "03"}, {6, "000007"}, {12, "0"}, {13, P(kPao, 24)}, {37, B(255)}}, 291),
          L({{1, "01"}, {3, "1"}, {4, "06"}, {6, "001234"}, {12, "0"}, {13, "MORTADELA DEFUMADA ESPEC"}, {37, B(255)}},
            291)};
}

std::string TeclasComCabecalhos() {
  // Both headers come before all the keys, so the digit at position 3 of a key record, not the
  // header above it, tells keyboard 1 from keyboard 2.
  std::vector<std::string> l = {L({{1, "OBS"}, {4, "01"}, {6, P("TECLADO 1", 100)}}, 105),
                                L({{1, "OBS"}, {4, "02"}, {6, P("TECLADO 2", 100)}}, 105)};
  for (const std::string& t : Teclas()) l.push_back(t);
  return Arquivo(l);
}

// MGV6 writes these lines as they are and MGV7 continues each one from position 66, which is why
// they are returned one by one and not as a finished file.
std::vector<std::string> Operadores65() {
  return {L({{1, "001"},
             {4, P("MARIA", 12)},
             {16, "S"},
             {17, "N"},
             {18, "0012"},
             {22, "S"},
             {23, "005"},
             {26, P("MARIA APARECIDA DA SILVA SOUZA DOS", 40)}},
            65),
          L({{1, "012"},
             {4, P("JOAO", 12)},
             {16, "O"},
             {17, "N"},
             {18, "9999"},
             {22, "N"},
             {23, "000"},
             {26, P("JOAO PEREIRA", 40)}},
            65)};
}

// The files every MGV layout and Triunfo write alike, with `mais` (the layout's own) added.
std::map<std::string, std::string> Mgv(bool extras, std::map<std::string, std::string> mais) {
  // A map's insert leaves an existing key alone, so if a layout passed its own version of one of
  // these files, that version would win over the shared one.
  mais.insert(
      {{"DEPTO.TXT", Depto()}, {"TXFORN.TXT", TxForn()}, {"FRACIONA.TXT", Fraciona()}, {"CONSERVA.TXT", Conserva()}});
  // Passed as false by MGV5 and MGV5Ver1, whose lists of saved names have neither CAMPEXT file.
  if (extras) mais.insert({{"CAMPEXT1.TXT", CampExt1()}, {"CAMPEXT2.TXT", CampExt2()}});
  return mais;
}

// Compares contents only; the saving order is left to the comparison of nomes in each test. A
// missing file ends this function at once through ASSERT_NE, but the calling test goes on to its
// remaining checks.
void Conferir(const Gerado& g, const std::map<std::string, std::string>& esperado) {
  for (const auto& [nome, bytes] : esperado) {
    SCOPED_TRACE(nome);
    auto it = g.bytes.find(nome);
    ASSERT_NE(it, g.bytes.end());
    EXPECT_TRUE(MesmosBytes(bytes, it->second));
  }
  // The loop finds each expected file, so equal counts mean that no unexpected file was written
  // either.
  EXPECT_EQ(g.bytes.size(), esperado.size());
}

// The extra-information code as the formats that number recipes leave it: the first product takes
// its own code, the second (recipe "ab") loses its 55, the third keeps its 900.
void CodigosInformacaoExtra(const Gerado& g, int a, int b, int c) {
  // The load starts with codes 0, 55 and 900, as the layouts that leave them alone show. A layout
  // that numbers recipes turns these into 42, 0 and 900.
  EXPECT_EQ(g.carga->Produtos.Items(0).InformacaoExtra.Codigo, a);
  EXPECT_EQ(g.carga->Produtos.Items(1).InformacaoExtra.Codigo, b);
  EXPECT_EQ(g.carga->Produtos.Items(2).InformacaoExtra.Codigo, c);
}

// The widest set of MGV files: twelve, including the operators and both CAMPEXT files. MGV7 saves
// the same names in the same order and differs in the nutrition and operator records.
TEST(CargaBalFormatos, ToledoMGV6) {
  const Gerado g = Gerar(modToledoMGV6);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"ITENSMGV.TXT", "DEPTO.TXT", "TXINFO.TXT", "INFNUTRI.TXT", "TARA.TXT",
                                               "TXFORN.TXT", "FRACIONA.TXT", "CAMPEXT1.TXT", "CAMPEXT2.TXT",
                                               "CONSERVA.TXT", "TXTECLAS.TXT", "Opecad.txt"}));
  Conferir(g, Mgv(true, {{"ITENSMGV.TXT", Arquivo({ItemMgv(false, 0), ItemMgv(false, 1), ItemMgv(false, 2)})},
                         {"TXINFO.TXT", TxInfo("000042", "000900")},
                         {"INFNUTRI.TXT", Arquivo({kNutriA45, kNutriB45})},
                         {"TARA.TXT", Tara38()},
                         {"TXTECLAS.TXT", TeclasComCabecalhos()},
                         {"Opecad.txt", Arquivo(Operadores65())}}));
  // These must agree with the files: 42 and 900 are the codes in TXINFO.TXT, and 42, 0 and 900 are
  // the values at position 69 of the three item records.
  CodigosInformacaoExtra(g, 42, 0, 900);
}

TEST(CargaBalFormatos, ToledoMGV7) {
  const Gerado g = Gerar(modToledoMGV7);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"ITENSMGV.TXT", "DEPTO.TXT", "TXINFO.TXT", "INFNUTRI.TXT", "TARA.TXT",
                                               "TXFORN.TXT", "FRACIONA.TXT", "CAMPEXT1.TXT", "CAMPEXT2.TXT",
                                               "CONSERVA.TXT", "TXTECLAS.TXT", "Opecad.txt"}));
  // The 45-byte record followed by a second block after the bar at position 50. This one stops at
  // 111, without the four extra fields that the second product has.
  const std::string nutriA =
      L({{1, kNutriA45}, {46, "0000"}, {50, "|"},      {51, "1"},      {52, "010"},  {55, "030"},   {58, "0"},
         {59, "01"},     {61, "3"},    {62, "07"},     {64, "0098"},   {68, "0012"}, {72, "003"},   {75, "000"},
         {78, "065"},    {81, "078"},  {84, "049"},    {87, "001"},    {90, "000"},  {93, "00123"}, {98, "0"},
         {99, "1"},      {100, "0"},   {101, "00000"}, {106, "00015"}, {111, "1"}},
        111);
  // Four more 5-digit fields, from 112 to 127, take this record to 127 + 5 - 1 = 131, so lines of
  // one file differ in length. The second block is no copy of the first: 05 at position 16 becomes
  // 11 at position 62, so neither can be derived from the other.
  const std::string nutriB =
      L({{1, kNutriB45}, {46, "0000"},  {50, "|"},      {51, "0"},      {52, "000"},    {55, "050"},
         {58, "0"},      {59, "01"},    {61, "0"},      {62, "11"},     {64, "0135"},   {68, "0285"},
         {72, "029"},    {75, "000"},   {78, "043"},    {81, "010"},    {84, "002"},    {87, "000"},
         {90, "011"},    {93, "03000"}, {98, "0"},      {99, "0"},      {100, "0"},     {101, "00000"},
         {106, "00000"}, {111, "0"},    {112, "00012"}, {117, "00025"}, {122, "00100"}, {127, "00087"}},
        131);
  // A copy of the 65-byte lines, lengthened below. The 40-wide field at 66 is there even for the
  // operator who has nothing in it, so both lines reach 105 bytes.
  std::vector<std::string> operadores = Operadores65();
  operadores[0] = L({{1, operadores[0]}, {66, P("7890000000001", 40)}}, 105);
  operadores[1] = L({{1, operadores[1]}, {66, B(40)}}, 105);
  Conferir(g, Mgv(true, {{"ITENSMGV.TXT", Arquivo({ItemMgv(false, 0), ItemMgv(false, 1), ItemMgv(false, 2)})},
                         {"TXINFO.TXT", TxInfo("000042", "000900")},
                         {"INFNUTRI.TXT", Arquivo({nutriA, nutriB})},
                         {"TARA.TXT", Tara38()},
                         {"TXTECLAS.TXT", TeclasComCabecalhos()},
                         {"Opecad.txt", Arquivo(operadores)}}));
  CodigosInformacaoExtra(g, 42, 0, 900);
}

// The reduced set: no CAMPEXT files and no operators, the item records have zeros at 127 and 131,
// the tares use the 30-byte form, and the key file has no OBS headers.
TEST(CargaBalFormatos, ToledoMGV5) {
  const Gerado g = Gerar(modToledoMGV5);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"ITENSMGV.TXT", "DEPTO.TXT", "TXINFO.TXT", "INFNUTRI.TXT", "TARA.TXT",
                                               "TXFORN.TXT", "FRACIONA.TXT", "CONSERVA.TXT", "TXTECLAS.TXT"}));
  Conferir(g, Mgv(false, {{"ITENSMGV.TXT", Arquivo({ItemMgv(true, 0), ItemMgv(true, 1), ItemMgv(true, 2)})},
                          {"TXINFO.TXT", TxInfo("000042", "000900")},
                          {"INFNUTRI.TXT", Arquivo({kNutriA45, kNutriB45})},
                          {"TARA.TXT", Tara30()},
                          {"TXTECLAS.TXT", Arquivo(Teclas())}}));
  CodigosInformacaoExtra(g, 42, 0, 900);
}

// A shorter item record of 113 bytes and no key file. The supplier, fractioning and conservation
// files are still written, though the record has no fields for the last two.
TEST(CargaBalFormatos, ToledoMGV5Ver1) {
  const Gerado g = Gerar(modToledoMGV5Ver1);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"ITENSMGV.TXT", "DEPTO.TXT", "TXINFO.TXT", "INFNUTRI.TXT", "TARA.TXT",
                                               "TXFORN.TXT", "FRACIONA.TXT", "CONSERVA.TXT"}));
  // Against the 150-byte record, the field at 75 loses one digit and the nutrition code two, so
  // 000007 at 79 becomes 0007 at 78 and what follows starts three positions earlier. The recipe
  // code at 69 repeats the item code at 4.
  const std::string a = L({{1, "01"},
                           {3, "0"},
                           {4, "000042"},
                           {10, "002990"},
                           {16, "010"},
                           {19, P(kQueijo, 50)},
                           {69, "000042"},
                           {75, "000"},
                           {78, "0007"},
                           {82, "1"},
                           {83, "0"},
                           {84, "0003"},
                           {88, "000000000123"},
                           {100, Z(11)},
                           {111, "0"},
                           {112, "00"}},
                          113);
  // Position 69 holds this product's own code 000007, where the other MGV layouts have zeros.
  const std::string b = L({{1, "02"},
                           {3, "1"},
                           {4, "000007"},
                           {10, "000075"},
                           {16, "001"},
                           {19, P(kPao, 50)},
                           {69, "000007"},
                           {75, "000"},
                           {78, "0008"},
                           {82, "1"},
                           {83, "1"},
                           {84, "0000"},
                           {88, Z(12)},
                           {100, Z(11)},
                           {111, "0"},
                           {112, "00"}},
                          113);
  // Position 69 holds 001234 and not the product's own recipe code 900, and the third TXINFO code
  // passed below has to follow it.
  const std::string c = L({{1, "01"},
                           {3, "0"},
                           {4, "001234"},
                           {10, "000299"},
                           {16, "030"},
                           {19, P(kMortadela, 50)},
                           {69, "001234"},
                           {75, "000"},
                           {78, "0000"},
                           {82, "1"},
                           {83, "1"},
                           {84, "0003"},
                           {88, Z(12)},
                           {100, Z(11)},
                           {111, "0"},
                           {112, "00"}},
                          113);
  Conferir(g, Mgv(false, {{"ITENSMGV.TXT", Arquivo({a, b, c})},
                          {"TXINFO.TXT", TxInfo("000042", "001234")},
                          {"INFNUTRI.TXT", Arquivo({kNutriA45, kNutriB45})},
                          {"TARA.TXT", Tara30()}}));
  // The item code stands for the recipe code: the item's own codes are left alone.
  CodigosInformacaoExtra(g, 0, 55, 900);
}

// Takes its item records, key file and CAMPEXT files from the MGV6 form but its tares from the
// 30-byte MGV5 form, and it saves no operators.
TEST(CargaBalFormatos, TriunfoRdc429) {
  const Gerado g = Gerar(modTriunfoRdc429);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"ITENSMGV.TXT", "DEPTO.TXT", "TXINFO.TXT", "INFNUTRI.TXT", "TARA.TXT",
                                               "TXFORN.TXT", "FRACIONA.TXT", "CAMPEXT1.TXT", "CAMPEXT2.TXT",
                                               "CONSERVA.TXT", "TXTECLAS.TXT"}));
  // The same second block as in MGV7 but four positions earlier, because the 0000 that MGV7 has
  // before the bar is absent: the 0098 at 64 there is at 60 here.
  const std::string nutriA = L({{1, kNutriA45}, {46, "|"},   {47, "1"},   {48, "010"},  {51, "030"},   {54, "0"},
                                {55, "01"},     {57, "3"},   {58, "07"},  {60, "0098"}, {64, "0012"},  {68, "003"},
                                {71, "000"},    {74, "065"}, {77, "078"}, {80, "049"},  {83, "001"},   {86, "000"},
                                {89, "00123"},  {94, "0"},   {95, "1"},   {96, "0"},    {97, "00000"}, {102, "00015"}},
                               106);
  // Same length as the first product's record, 102 + 5 - 1 = 106: the fields that MGV7 has from
  // 111 on do not exist here.
  const std::string nutriB = L({{1, kNutriB45}, {46, "|"},   {47, "0"},   {48, "000"},  {51, "050"},   {54, "0"},
                                {55, "01"},     {57, "0"},   {58, "11"},  {60, "0135"}, {64, "0285"},  {68, "029"},
                                {71, "000"},    {74, "043"}, {77, "010"}, {80, "002"},  {83, "000"},   {86, "011"},
                                {89, "03000"},  {94, "0"},   {95, "0"},   {96, "0"},    {97, "00000"}, {102, "00000"}},
                               106);
  Conferir(g, Mgv(true, {{"ITENSMGV.TXT", Arquivo({ItemMgv(false, 0), ItemMgv(false, 1), ItemMgv(false, 2)})},
                         {"TXINFO.TXT", TxInfo("000042", "000900")},
                         {"INFNUTRI.TXT", Arquivo({nutriA, nutriB})},
                         {"TARA.TXT", Tara30()},
                         {"TXTECLAS.TXT", TeclasComCabecalhos()}}));
  CodigosInformacaoExtra(g, 42, 0, 900);
}

// Everything goes into one file, with the recipe text inside each product line, so even the short
// "ab" appears. The line is 71 + 250 - 1 = 320 bytes long.
TEST(CargaBalFormatos, Toledo) {
  const Gerado g = Gerar(modToledo);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"TXITENS.TXT"}));
  Conferir(g, {{"TXITENS.TXT", Arquivo({L({{1, "01"},
                                           {3, "01"},
                                           {5, "0"},
                                           {6, "000042"},
                                           {12, "002990"},
                                           {18, "010"},
                                           {21, P(kQueijo, 50)},
                                           {71, P(kReceitaA, 250)}},
                                          320),
                                        L({{1, "02"},
                                           {3, "01"},
                                           {5, "1"},
                                           {6, "000007"},
                                           {12, "000075"},
                                           {18, "001"},
                                           {21, P(kPao, 50)},
                                           {71, P("ab", 250)}},
                                          320),
                                        L({{1, "01"},
                                           {3, "01"},
                                           {5, "0"},
                                           {6, "001234"},
                                           {12, "000299"},
                                           {18, "030"},
                                           {21, P(kMortadela, 50)},
                                           {71, P(kReceitaC, 250)}},
                                          320)})}});
  CodigosInformacaoExtra(g, 0, 55, 900);  // the single file numbers no recipe
}

// Here files are tied together by item code, not by the department or nutrition codes of the MGV
// files.
TEST(CargaBalFormatos, Filizola) {
  const Gerado g = Gerar(modFilizola);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"CADTXT.TXT", "SETORTXT.TXT", "REC_ASS.TXT", "NUTRI.TXT"}));
  // The 0015 and 0005 that end the CADTXT lines are the weights of tares 0002 and 0009, written in
  // place of their codes. SETORTXT has one numbered line for each product, so "frios" keeps its
  // own line and case, unlike in Depto. In REC_ASS the item code comes first and the recipe code
  // second, which differ for the third product: 001234 and 000900. The @ follows the text at 25 +
  // 840 = 865.
  Conferir(
      g,
      {{"CADTXT.TXT",
        Arquivo(
            {L({{1, "000042"},
                {7, "P"},
                {8, P(kQueijo, 22)},
                {30, "0002990"},
                {37, "010"},
                {40, B(126)},
                {166, "0015"}},
               169),
             L({{1, "000007"}, {7, "U"}, {8, P(kPao, 22)}, {30, "0000075"}, {37, "001"}, {40, B(126)}, {166, "0005"}},
               169),
             L({{1, "001234"},
                {7, "P"},
                {8, "MORTADELA DEFUMADA ESP"},
                {30, "0000299"},
                {37, "030"},
                {40, B(126)},
                {166, "0015"}},
               169)})},
       {"SETORTXT.TXT", Arquivo({L({{1, P("FRIOS", 12)}, {13, "000042"}, {19, "0001"}, {23, "005"}}, 25),
                                 L({{1, P("PADARIA", 12)}, {13, "000007"}, {19, "0002"}, {23, "003"}}, 25),
                                 L({{1, P("frios", 12)}, {13, "001234"}, {19, "0003"}, {23, "006"}}, 25)})},
       {"REC_ASS.TXT",
        Arquivo({L({{1, B(12)}, {13, "000042"}, {19, "000042"}, {25, P(kReceitaA, 840)}, {865, "@"}}, 865),
                 L({{1, B(12)}, {13, "001234"}, {19, "000900"}, {25, P(kReceitaC, 840)}, {865, "@"}}, 865)})},
       // Only the first product has a nutrition description.
       {"NUTRI.TXT", Arquivo({L({{1, "000042"},  {7, P("PORCAO 30G", 35)},
                                 {42, "00098"},  {47, "0000"},
                                 {51, "00012"},  {56, "0000"},
                                 {60, "00065"},  {65, "0000"},
                                 {69, "00078"},  {74, "0000"},
                                 {78, "00049"},  {83, "0000"},
                                 {87, "00000"},  {92, "0000"},
                                 {96, "00000"},  {101, "0000"},
                                 {105, "*****"}, {110, "****"},
                                 {114, "*****"}, {119, "****"},
                                 {123, "00005"}, {128, "0000"}},
                                131)})}});
  // The codes are numbered as in MGV6, since REC_ASS carries them at position 19.
  CodigosInformacaoExtra(g, 42, 0, 900);
}

// Sum of the bytes of a hand-written line, for the Urano checksums of the longer records (their
// short cases are checked against the worked sums in the edge-case table).
std::string K(const std::string& linha, bool maiusculas = true) {
  long soma = 0;
  // The bytes must be read as unsigned: where char is signed, the accented letters of kPao, 0xC3
  // and 0xCA, would count as negative and lower the sum.
  for (unsigned char c : linha) soma += c;
  char buf[16];
  // Four digits is a minimum, filled with zeros: the two bytes "\n\x02" add up to 12 and give
  // "000C". The letter case matters because the files are compared byte for byte, and UranoS uses
  // both.
  std::snprintf(buf, sizeof buf, maiusculas ? "%04lX" : "%04lx", soma);
  return buf;
}

// The sum covers the two leading control bytes as well as the text, but not the closing \x03. The
// product record of UranoS sums differently and has its own lambda.
std::string Fechado(const std::string& linha) { return linha + K(linha) + "\x03"; }

TEST(CargaBalFormatos, Urano) {
  const Gerado g = Gerar(modUrano);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"PRODUTOS.TXT"}));
  const std::string a = "00042P" + P(kQueijo, 20) + "000029,90" + "0010" + "D";
  const std::string b = "00007U" + P(kPao, 20) + "000000,75" + "0001" + "D";
  // The price is rounded up to 3,00 here, where the MGV records have 000299. The text stays apart
  // from the control bytes because it starts with a digit, which would otherwise join the \x02
  // escape.
  const std::string c = "01234P" + P("MORTADELA DEFUMADA E", 20) + "000003,00" + "0030" + "D";
  // The first byte tells the records of a product apart. The first two products have three: \n,
  // then \x0B with 209 blanks, then \x0C with the recipe. The third, which has no nutrition code,
  // has no \x0B record, and its \x0C record holds the 209 blanks before the recipe. That makes
  // eight lines in all.
  Conferir(g,
           {{"PRODUTOS.TXT", Arquivo({Fechado("\n\x02" + a), Fechado("\x0B\x02" + a + B(209)),
                                      Fechado("\x0C\x02" + a + P(kReceitaA, 615)), Fechado("\n\x02" + b),
                                      Fechado("\x0B\x02" + b + B(209)), Fechado("\x0C\x02" + b + P("ab", 615)),
                                      Fechado("\n\x02" + c), Fechado("\x0C\x02" + c + B(209) + P(kReceitaC, 615))})}});
  CodigosInformacaoExtra(g, 0, 55, 900);
}

TEST(CargaBalFormatos, UranoS) {
  const Gerado g = Gerar(modUranoS);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"PRODUTOS.TXT"}));
  // Only this record sums the body without its leading \x10\x02, and only it writes the sum in
  // lower case.
  auto produto = [](const std::string& corpo) {
    // Checks the expected text itself, so a miscounted blank shows up here: 7 + 30 + 9 + 4 + 1 + 4
    // + 28 = 83.
    EXPECT_EQ(corpo.size(), 83u);
    return "\x10\x02" + corpo + K(corpo, false) + "\x03";
  };
  const std::string a = "00042P" + P(kQueijo, 20) + "000029,90" + "0010" + "D";
  const std::string b = "00007U" + P(kPao, 20) + "000000,75" + "0001" + "D";
  const std::string c = "01234P" + P("MORTADELA DEFUMADA E", 20) + "000003,00" + "0030" + "D";
  // Only the first record of each product differs from Urano, with a 6-digit code and a 30-wide
  // name. The \x0B and \x0C records keep the 5-digit code and the 20-wide name, hence a, b and c
  // as well.
  Conferir(g,
           {{"PRODUTOS.TXT",
             Arquivo({produto("000042P" + P(kQueijo, 30) + "000029,900010D0000" + B(28)),
                      Fechado("\x0B\x02" + a + B(209)), Fechado("\x0C\x02" + a + P(kReceitaA, 615)),
                      produto("000007U" + P(kPao, 30) + "000000,750001D0000" + B(28)), Fechado("\x0B\x02" + b + B(209)),
                      Fechado("\x0C\x02" + b + P("ab", 615)),
                      produto("001234P" + std::string("MORTADELA DEFUMADA ESPECIAL DA") + "000003,000030D0000" + B(28)),
                      Fechado("\x0C\x02" + c + B(209) + P(kReceitaC, 615))})}});
  CodigosInformacaoExtra(g, 0, 55, 900);
}

// The products, recipes and nutrition are saved as separate files, and two further files pair the
// item codes with them.
TEST(CargaBalFormatos, UranoURF32) {
  const Gerado g = Gerar(modUranoURF32);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"PRODUTOS.TXT", "RECEITAS.TXT", "INFORMACOESNUTRICIONAIS.TXT",
                                               "PRODUTOSINFORMACOESNUTRICIONAIS.TXT", "PRODUTOSRECEITAS.TXT"}));
  // Numbers are filled with spaces on the left in most files but with zeros in RECEITAS, so
  // product 42 is "0042" there and "   42" in the file that pairs it. Nutrition has a line of
  // zeros for 1234, yet only 42 and 7 are paired with one. Recipes are numbered by item code and
  // skip product 7.
  Conferir(
      g,
      {{"PRODUTOS.TXT",
        Arquivo(
            {L({{1, "    42"}, {7, "*"}, {8, "0"}, {9, P(kQueijo, 20)}, {29, "    29,90"}, {38, "   10"}, {43, "D"}},
               43),
             L({{1, "     7"}, {7, "*"}, {8, "6"}, {9, P(kPao, 20)}, {29, "     0,75"}, {38, "    1"}, {43, "D"}}, 43),
             L({{1, "  1234"},
                {7, "*"},
                {8, "0"},
                {9, "MORTADELA DEFUMADA E"},
                {29, "     3,00"},
                {38, "   30"},
                {43, "M"}},
               43)})},
       {"INFORMACOESNUTRICIONAIS.TXT", Arquivo({L({{1, "   42"},
                                                   {6, "000030"},
                                                   {12, "00098"},
                                                   {17, "000012"},
                                                   {23, "000065"},
                                                   {29, "000078"},
                                                   {35, "000049"},
                                                   {41, "000000"},
                                                   {47, "000000"},
                                                   {53, "00050"}},
                                                  57),
                                                L({{1, "    7"},
                                                   {6, "000050"},
                                                   {12, "00135"},
                                                   {17, "000028"},
                                                   {23, "000043"},
                                                   {29, "000010"},
                                                   {35, "000002"},
                                                   {41, "000000"},
                                                   {47, "000011"},
                                                   {53, "00300"}},
                                                  57),
                                                L({{1, " 1234"},
                                                   {6, Z(6)},
                                                   {12, Z(5)},
                                                   {17, Z(6)},
                                                   {23, Z(6)},
                                                   {29, Z(6)},
                                                   {35, Z(6)},
                                                   {41, Z(6)},
                                                   {47, Z(6)},
                                                   {53, Z(5)}},
                                                  57)})},
       {"PRODUTOSINFORMACOESNUTRICIONAIS.TXT",
        Arquivo({L({{1, "    42"}, {7, "   42"}}, 11), L({{1, "     7"}, {7, "    7"}}, 11)})},
       {"RECEITAS.TXT", Arquivo({L({{1, "0042"}, {5, " "}, {6, P(kReceitaA, 254)}}, 259),
                                 L({{1, "1234"}, {5, " "}, {6, P(kReceitaC, 254)}}, 259)})},
       {"PRODUTOSRECEITAS.TXT",
        Arquivo({L({{1, "    42"}, {7, "   42"}}, 11), L({{1, "  1234"}, {7, " 1234"}}, 11)})}});
  // The recipe files use the item code, so the recipe codes of the products stay as loaded.
  CodigosInformacaoExtra(g, 0, 55, 900);
}

TEST(CargaBalFormatos, Ramuza) {
  const Gerado g = Gerar(modRamuza);
  EXPECT_EQ(g.nomes, (std::vector<std::string>{"RAMUZA_ORIGINAL.TXT"}));
  // Builds eight groups of ten characters: a two-digit number, the five-digit qtd and a
  // three-digit value, so the first one is "01" + "00030" + "098". The caller must pass eight
  // values, because the loop reads that many without checking the size.
  auto grupos = [](const std::string& qtd, std::vector<std::string> valores) {
    std::string s;
    for (size_t k = 0; k < 8; ++k) s += "0" + std::to_string(k + 1) + qtd + valores[k];
    // Eighty bytes from position 43 end at 122, just before vazios at 123; any other size would
    // shift the rest of the line.
    EXPECT_EQ(s.size(), 80u);
    return s;
  };
  // Adjacent literals join into one string of 40 zeros, which fills positions 123 to 162, up to
  // the ## at 163.
  const std::string vazios =
      "0000000000"
      "0000000000"
      "0000000000"
      "0000000000";
  // The first value is written whole, 98 as 098, and the others in tenths, so 12 becomes 120. The
  // tare at 36 is also ten times the MGV figure: 15 gives 00150. The third product has no
  // nutrition but still gets its eight numbered groups, with zero quantities and values.
  Conferir(g, {{"RAMUZA_ORIGINAL.TXT",
                Arquivo({L({{1, "0001"},
                            {5, "A"},
                            {6, "0"},
                            {7, "000042"},
                            {13, "002990"},
                            {19, "0"},
                            {20, "010"},
                            {23, Z(13)},
                            {36, "00150"},
                            {41, "01"},
                            {43, grupos("00030", {"098", "120", "650", "780", "490", "000", "000", "050"})},
                            {123, vazios},
                            {163, "##"},
                            {165, P(kQueijo, 24)},
                            {189, "####"}},
                           192),
                         L({{1, "0002"},
                            {5, "A"},
                            {6, "0"},
                            {7, "000007"},
                            {13, "000075"},
                            {19, "1"},
                            {20, "001"},
                            {23, Z(13)},
                            {36, "00050"},
                            {41, "01"},
                            {43, grupos("00050", {"135", "285", "430", "100", "020", "000", "110", "300"})},
                            {123, vazios},
                            {163, "##"},
                            {165, P(kPao, 24)},
                            {189, "####"}},
                           192),
                         L({{1, "0003"},
                            {5, "A"},
                            {6, "0"},
                            {7, "001234"},
                            {13, "000299"},
                            {19, "0"},
                            {20, "030"},
                            {23, Z(13)},
                            {36, "00150"},
                            {41, "01"},
                            {43, grupos("00000", {"000", "000", "000", "000", "000", "000", "000", "000"})},
                            {123, vazios},
                            {163, "##"},
                            {165, "MORTADELA DEFUMADA ESPEC"},
                            {189, "####"}},
                           192)})}});
  // This layout writes no recipe text, so the codes stay as loaded.
  CodigosInformacaoExtra(g, 0, 55, 900);
}

}  // namespace
}  // namespace kv::scales::teste
