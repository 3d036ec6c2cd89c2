// The map CSV: the exported text, the reader with its errors, the files on disk, and the dialog flow
// from the dialog's answer to what the map tab applies.
#include "model/views/map/map_csv.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "korvel/core/map_diff.hpp"
#include "korvel/core/sample_maps.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::Register;
using core::RegisterKind;
using core::Scale;
using core::ScaleKind;
using core::WordOrder;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The address and name are set and every other field keeps Register's default, so a case lists
// just what it changes. Those defaults show up in the expected lines as kind holding and type
// uint16. The edit runs last and can override anything, the address and name included.
Register csv_reg(std::uint16_t address, std::string name, std::function<void(Register&)> edit = {}) {
    Register r;
    r.address = address;
    r.name = std::move(name);
    // Most callers pass no edit, and calling an empty std::function throws std::bad_function_call,
    // so it is tested first.
    if (edit) edit(r);
    return r;
}

// The header is compared byte for byte, its CRLF included. It names 13 columns, so each expected
// row has 12 separators however many of its cells are empty; adding a column to the export means
// changing this line and every expected row below.
constexpr std::string_view kHeaderLine =
    "address,name,label,kind,type,order,scale,offset,unit,writable,min,max,sentinel\r\n";

// What the CSV carries of a register: the rest is left out on export.
Register csv_carried(Register r) {
    // The fields cleared here are those with no column in kHeaderLine. The two must change
    // together: a field that gains a column has to leave this list, and a new field without a
    // column has to join it, or the sample map round trip fails for a map that uses it.
    r.step.reset();
    r.accepts.reset();
    r.bits.clear();
    r.enum_labels.clear();
    r.invalid_when.reset();
    r.group.reset();
    r.note.reset();
    return r;
}

// ---- Export text ----

TEST(MapCsvText, EmptyMapIsTheHeaderAlone) {
    // A map without registers still gives a complete CSV. The reader takes such a header-only file
    // as an empty list of registers, not as an error, so this export can be imported again.
    EXPECT_EQ(map_csv_text({}), kHeaderLine);
}

TEST(MapCsvText, OneLinePerRegister) {
    // The expected line is written without the header and the line end; the loop adds both, so
    // each case is the complete text of an export of one register.
    const struct {
        Register reg;
        std::string line;
    } cases[] = {
        {csv_reg(5, "t"), "5,t,,holding,uint16,,,,,,,,"},
        // Defaults write nothing: ABCD, x1 and /1, offset 0 and -0, not writable.
        {csv_reg(5, "t",
                 [](Register& r) {
                     r.scale = Scale{ScaleKind::Div, 1};
                     // Negative zero compares equal to 0 but would print as "-0". The expected
                     // cell is empty, so the default has to be recognised by comparison and not by
                     // its text.
                     r.offset = -0.0;
                 }),
         "5,t,,holding,uint16,,,,,,,,"},
        {csv_reg(0, "a",
                 [](Register& r) {
                     // The double nearest to 0.1 is not exactly 0.1, so writing all its digits
                     // would give a long tail after 0.1000. The cell has to be the short decimal
                     // that reads back as the same double.
                     r.scale = Scale{ScaleKind::Mul, 0.1};
                 }),
         "0,a,,holding,uint16,,\u00D70.1,,,,,,"},
        {csv_reg(0, "a",
                 [](Register& r) {
                     r.scale = Scale{ScaleKind::Div, 100};
                 }),
         "0,a,,holding,uint16,,\u00F7100,,,,,,"},
        {csv_reg(0, "a",
                 [](Register& r) {
                     r.scale = Scale{ScaleKind::Mul, 2};
                 }),
         "0,a,,holding,uint16,,\u00D72,,,,,,"},
        {csv_reg(65535, "s", [](Register& r) { r.type = DataType::ascii(16); }),
         "65535,s,,holding,ascii:16,,,,,,,,"},
        {csv_reg(3, "c",
                 [](Register& r) {
                     // csv_reg leaves the type at uint16 whatever the kind is, so a coil here
                     // needs its bool type set by hand. The reader, in contrast, picks bool by
                     // itself for a coil row without a type.
                     r.kind = RegisterKind::Coil;
                     r.type = DataType::of(DataTypeKind::Bool);
                     r.writable = true;
                 }),
         "3,c,,coil,bool,,,,,true,,,"},
        {csv_reg(7, "f",
                 [](Register& r) {
                     r.kind = RegisterKind::Input;
                     r.type = DataType::of(DataTypeKind::Float32);
                     r.order = WordOrder::CDAB;
                     // Small and large numbers are written as plain decimals without an exponent:
                     // this offset keeps its seven decimals, and the max of 1e20 becomes a 1
                     // followed by 20 zeros. The min of -40 is a plain number, so its minus sign
                     // needs neither quotes nor an apostrophe.
                     r.offset = 0.0000001;
                     r.min = -40;
                     r.max = 1e20;
                 }),
         "7,f,,input,float32,CDAB,,0.0000001,,,-40,100000000000000000000,"},
        // Quoting: separators, line breaks, quotes, a leading space; a lone sentinel is plain.
        {csv_reg(1, "a,b",
                 [](Register& r) {
                     // Each quote inside a quoted cell is doubled, so say "hi" becomes "say
                     // ""hi""" in the file. The name of this register is quoted for its comma, and
                     // the unit for its leading space alone.
                     r.label = "say \"hi\"";
                     r.unit = " V";
                     r.sentinel = {0};
                 }),
         "1,\"a,b\",\"say \"\"hi\"\"\",holding,uint16,,,,\" V\",,,,0"},
        // A list that begins with "-" is no plain number: a spreadsheet would take it for a formula.
        {csv_reg(1, "a;b",
                 [](Register& r) {
                     // Several sentinels share one cell, joined by semicolons, and a semicolon is
                     // enough to have a cell quoted although the export separates cells with
                     // commas. In the next case the list starts with 0, so it is quoted too but
                     // gets no apostrophe.
                     r.sentinel = {-1, 65535};
                 }),
         "1,\"a;b\",,holding,uint16,,,,,,,,\"'-1;65535\""},
        {csv_reg(1, "b", [](Register& r) { r.sentinel = {0, -1}; }), "1,b,,holding,uint16,,,,,,,,\"0;-1\""},
        {csv_reg(1, "two\nlines"), "1,\"two\nlines\",,holding,uint16,,,,,,,,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_csv_text({c.reg}), std::string(kHeaderLine) + c.line + "\r\n") << c.line;
    }
}

TEST(MapCsvText, EverySampleMapReadsBackAsTheSameRegisters) {
    for (const auto& [file, map] : core::sample_maps()) {
        // The expected registers are reduced by csv_carried first, since parse_map_csv has just
        // the text to go by and cannot bring back steps, bits, enum labels or notes. Keeping those
        // is the work of the merge into a draft, tested further down.
        std::vector<Register> expected;
        for (const Register& r : map.registers) expected.push_back(csv_carried(r));
        auto back = parse_map_csv(map_csv_text(map.registers));
        ASSERT_TRUE(back.ok()) << file << ": " << back.error();
        // The sizes must match before the loop below, which indexes both lists by the same
        // position. Comparing register by register names the map and the index that differ, where
        // comparing whole vectors would print everything.
        ASSERT_EQ(back->size(), expected.size()) << file;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ((*back)[i], expected[i]) << file << " #" << i;
    }
}

// ---- Import: what converts ----

TEST(MapCsvImport, ReadsRows) {
    // The separator is chosen from the first line by counting. "Address;Name;Scale" has two
    // semicolons and no comma, so the file is split at semicolons; "address,name,a;b;c" has two of
    // each, and the tie goes to the comma.
    const struct {
        std::string_view why;
        std::string text;
        std::vector<Register> regs;
    } cases[] = {
        {"semicolon file reads decimal commas",
         "Address;Name;Scale\n1;a;\u00D70,1\n",
         {csv_reg(1, "a",
                  [](Register& r) {
                      // In a semicolon file a comma is free to be the decimal mark, so ×0,1 is
                      // read as 0.1. The same cell in a comma file is an error, as the failure
                      // table below shows.
                      r.scale = Scale{ScaleKind::Mul, 0.1};
                  })}},
        {"decimal commas in offset and min",
         "address;name;offset;min\r\n1;a;-1,5;0,25\r\n",
         {csv_reg(1, "a",
                  [](Register& r) {
                      r.offset = -1.5;
                      r.min = 0.25;
                  })}},
        {"as many ; as , gives ,", "address,name,a;b;c\n7,n,\n", {csv_reg(7, "n")}},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "address,name\n2,b\n",
         {csv_reg(2, "b")}},
        {"header only empties the map", "address,name\r\n", {}},
        {"blank and space lines skipped", "address,name\n\n  \n1,a\n\n", {csv_reg(1, "a")}},
        {"quoted separators, quotes, line breaks",
         "address,name,label\n1,a,\"x,\"\"y\"\"\nz\"\n",
         {csv_reg(1, "a", [](Register& r) { r.label = "x,\"y\"\nz"; })}},
        {"spaces around a quoted cell trimmed", "address,name\n1,  \"x\" \n", {csv_reg(1, "x")}},
        {"a quote inside text is a character", "address,name\n1,ab\"c\n", {csv_reg(1, "ab\"c")}},
        {"text after a closing quote joins the cell", "address,name\n1,\"ab\"cd\n", {csv_reg(1, "abcd")}},
        {"quoted cell at the very end", "address,name\n1,\"a\"", {csv_reg(1, "a")}},
        {"carriage returns alone end rows", "address,name\r1,a\r2,b", {csv_reg(1, "a"), csv_reg(2, "b")}},
        {"first of two type columns",
         "address,name,type,dtype\n1,a,int32,float32\n",
         {csv_reg(1, "a", [](Register& r) { r.type = DataType::of(DataTypeKind::Int32); })}},
        {"header names in other forms",
         " ADDR ,Id,Data Type,data-type,DESCRIPTION,Units,RW,Word Order\n"
         "1,a,int32,uint32,lbl,V,yes,dcba\n",
         {csv_reg(1, "a",
                  [](Register& r) {
                      // "Data Type" and "data-type" both name the type column, and the leftmost
                      // one wins: int32 is taken and uint32 ignored. Header names match whatever
                      // their case and outer spaces, but the two inner spaces of "data  type" in
                      // the next case match nothing, so that column is skipped and its "nonsense"
                      // is not reported.
                      r.type = DataType::of(DataTypeKind::Int32);
                      r.label = "lbl";
                      r.unit = "V";
                      r.writable = true;
                      r.order = WordOrder::DCBA;
                  })}},
        {"two spaces name nothing", "address,name,data  type\n1,a,nonsense\n", {csv_reg(1, "a")}},
        {"short row reads empty cells", "address,name,unit,kind\n5\n", {csv_reg(5, "")}},
        {"cells beyond the header ignored", "address,name\n5,a,zzz,q\n", {csv_reg(5, "a")}},
        {"address limits", "address,name\n65535,a\n+7,b\n", {csv_reg(65535, "a"), csv_reg(7, "b")}},
        {"default types by kind",
         "address,name,kind\n1,c,coil\n2,d,discrete\n3,i,input\n4,h,\n",
         {csv_reg(1, "c",
                  [](Register& r) {
                      // Without a type, the kind decides: coil and discrete rows become bool,
                      // input and holding rows stay uint16. The fourth row has an empty kind cell,
                      // which reads as holding.
                      r.kind = RegisterKind::Coil;
                      r.type = DataType::of(DataTypeKind::Bool);
                  }),
          csv_reg(2, "d",
                  [](Register& r) {
                      r.kind = RegisterKind::Discrete;
                      r.type = DataType::of(DataTypeKind::Bool);
                  }),
          csv_reg(3, "i", [](Register& r) { r.kind = RegisterKind::Input; }), csv_reg(4, "h")}},
        {"writable words",
         "address,name,writable\n1,a,YES\n2,b,R/W\n3,c,X\n4,d,true\n5,e,\n6,f,no\n7,g,read\n",
         {csv_reg(1, "a", [](Register& r) { r.writable = true; }),
          csv_reg(2, "b", [](Register& r) { r.writable = true; }),
          csv_reg(3, "c", [](Register& r) { r.writable = true; }),
          csv_reg(4, "d", [](Register& r) { r.writable = true; }), csv_reg(5, "e"), csv_reg(6, "f"),
          csv_reg(7, "g")}},
        {"sentinels split at ; space and |",
         "address,name,sentinel\n1,a,-1 | 65535\n2,b,\"+3;;4\"\n",
         {csv_reg(1, "a",
                  [](Register& r) {
                      // Semicolons, spaces and bars all split the list, and empty pieces are
                      // dropped. "-1 | 65535" therefore gives two values rather than an empty one
                      // around the bar, and "+3;;4" gives 3 and 4, with the plus sign accepted.
                      r.sentinel = {-1, 65535};
                  }),
          csv_reg(2, "b",
                  [](Register& r) {
                      r.sentinel = {3, 4};
                  })}},
        {"text type",
         "address,name,type\n1,a,ascii:16\n",
         {csv_reg(1, "a", [](Register& r) { r.type = DataType::ascii(16); })}},
    };
    for (const auto& c : cases) {
        auto regs = parse_map_csv(c.text);
        // The assertion comes before the dereference below, because a failed parse holds an error
        // and no registers. It ends the whole test at the first case that does not parse, while a
        // wrong result is reported and the loop goes on.
        ASSERT_TRUE(regs.ok()) << c.why << ": " << regs.error();
        EXPECT_EQ(*regs, c.regs) << c.why;
    }
}

// ---- Import: what fails, with its line and column ----

TEST(MapCsvImport, ReportsTheFirstProblem) {
    // The tail shared by the address errors. In front of it the message quotes the cell as read,
    // with its outer spaces gone: " 0x10 " is reported as "0x10", and a missing or empty cell as
    // "".
    const std::string not_address = "is not an address 0 to 65535";
    // Each case pins the whole message, including which problem is named when a row has several.
    // The order of checks is fixed and does not follow the order of the columns: a bad address is
    // reported before a bad kind, a bad writable before a bad offset to its left, and a bad
    // sentinel before a bad min to its left.
    const struct {
        std::string_view why;
        std::string text;
        std::string error;
    } cases[] = {
        {"empty file", "", "empty CSV"},
        {"blank lines only", "\n  \r\n", "empty CSV"},
        {"byte-order mark only", "\xEF\xBB\xBF", "empty CSV"},
        {"no address column, no name column", "foo,bar\n1,2\n", "missing column \"address\""},
        {"no name column", "address,label\n1,x\n", "missing column \"name\""},
        {"a blank first line chooses ,", "\naddress;name\n1;a\n", "missing column \"address\""},
        {"unfinished quote reports its row's line", "address,name\n1,a\n2,\"b\n3,c\n",
         "line 3: unterminated quote"},
        {"unfinished quote in the header", "\"address,name\n", "line 1: unterminated quote"},
        {"decimal comma only in ; files", "address,name,scale\n1,a,\"\u00D70,1\"\n",
         "line 2, column scale: bad scale \"\u00D70,1\" (use \u00D70.1 or \u00F7100)"},
        {"line breaks inside quotes count", "address,name,label\n1,a,\"x\ny\"\n2,b,c\nq,r\n",
         "line 5, column address: \"q\" " + not_address},
        {"blank lines count", "address,name\n\n \n,\n", "line 4, column address: \"\" " + not_address},
        {"row without an address cell", "name,address\nx\n", "line 2, column address: \"\" " + not_address},
        {"address too large", "address,name\n65536,a\n", "line 2, column address: \"65536\" " + not_address},
        {"negative address", "address,name\n-1,a\n", "line 2, column address: \"-1\" " + not_address},
        {"hex address", "address,name\n 0x10 ,a\n", "line 2, column address: \"0x10\" " + not_address},
        {"empty address", "address,name\n,a\n", "line 2, column address: \"\" " + not_address},
        {"address is checked before kind", "address,name,kind\nx,a,bogus\n",
         "line 2, column address: \"x\" " + not_address},
        {"kind", "address,name,kind\n1,a,Bogus\n",
         "line 2, column kind: unknown kind \"bogus\" (holding, input, coil, discrete)"},
        {"type", "address,name,type\n1,a, Foo \n",
         "line 2, column type: unknown data type \"Foo\" (int16, uint16, int32, uint32, float32, int64, "
         "uint64, "
         "float64, bits, enum, time_of_day, bcd16, bool, ascii:N)"},
        {"order", "address,name,order\n1,a,cdba\n",
         "line 2, column order: unknown word order \"CDBA\" (ABCD, CDAB, BADC, DCBA)"},
        {"access column reported as writable", "address,name,access\n1,a,Maybe\n",
         "line 2, column writable: \"maybe\" is not true/false"},
        {"writable before offset", "address,name,offset,rw\n1,a,x,2\n",
         "line 2, column writable: \"2\" is not true/false"},
        {"sentinel piece", "address,name,sentinel\n1,a,\"1,2\"\n",
         "line 2, column sentinel: \"1,2\" is not an integer"},
        {"sentinel before min", "address,name,min,sentinel\n1,a,x,0x1\n",
         "line 2, column sentinel: \"0x1\" is not an integer"},
        {"offset", "address,name,offset\n1,a,12V\n", "line 2, column offset: \"12V\" is not a number"},
        {"offset inf", "address,name,offset\n1,a,inf\n", "line 2, column offset: \"inf\" is not a number"},
        {"offset out of range", "address,name,offset\n1,a,1e999\n",
         "line 2, column offset: \"1e999\" is not a number"},
        {"min nan", "address,name,min\n1,a,nan\n", "line 2, column min: \"nan\" is not a number"},
        {"max -inf", "address,name,max\n1,a,-inf\n", "line 2, column max: \"-inf\" is not a number"},
        {"scale inf", "address,name,scale\n1,a,\u00D7inf\n",
         "line 2, column scale: bad scale \"\u00D7inf\" (use \u00D70.1 or \u00F7100)"},
        {"decimal comma text reported after replacement", "address;name;min\n1;a;1,2,3\n",
         "line 2, column min: \"1.2.3\" is not a number"},
        {"the first failing row stops the import", "address,name\n1,a\nx,b\ny,c\n",
         "line 3, column address: \"x\" " + not_address},
    };
    for (const auto& c : cases) {
        auto regs = parse_map_csv(c.text);
        ASSERT_FALSE(regs.ok()) << c.why;
        EXPECT_EQ(regs.error(), c.error) << c.why;
    }
}

// ---- Files ----

TEST(MapCsvFiles, CsvNameOfAMap) {
    // One known ending is removed, the longer one first, and then .csv is added.
    // "a.korvelmap.json.json" loses just its last .json, so .korvelmap.json stays in the name, and
    // an unknown ending such as .map is kept.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plant.korvelmap.json", "plant.csv"},
        {"plant.json", "plant.csv"},
        {"plant", "plant.csv"},
        {"plant.map", "plant.map.csv"},
        {"a.korvelmap.json.json", "a.korvelmap.json.csv"},
    };
    for (const auto& [map, csv] : cases) EXPECT_EQ(map_csv_file_name(map), csv) << map;
}

// The formatter handed to the export for showing a path. The angle brackets occur nowhere else, so
// a toast that contains them got its path through this callback and not from the path directly.
std::string csv_shown(const std::filesystem::path& p) {
    return "<" + p.filename().string() + ">";
}

// The map that the export, apply and dialog tests share. Its two registers are behind the "2 rows"
// and "2 removed" in their expected texts, so adding one here means changing those as well.
core::Map csv_two_registers() {
    core::Map m;
    m.title = "Plant";
    m.registers = {csv_reg(1, "a"), csv_reg(2, "b", [](Register& r) { r.unit = "V"; })};
    return m;
}

TEST(MapCsvFiles, ExportWritesThePathAsChosenAndReplacesIt) {
    TempDir dir;
    const auto path = dir / "chosen";  // no extension is added
    spit(path, "old content that is longer than the new one ............................................");
    const core::Map map = csv_two_registers();
    // With false as the third argument the path is taken as it stands and a file already there is
    // replaced, which suits a place the user has chosen. With true the export looks for a free
    // name instead.
    auto toast = export_map_csv(&map, path, false, csv_shown);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Map exported");
    EXPECT_EQ(toast->body, "<chosen> \u00B7 2 rows");
    EXPECT_EQ(toast->icon, ui::Glyph::Download);
    EXPECT_EQ(slurp(path), map_csv_text(map.registers));

    core::Map one;
    one.registers = {csv_reg(1, "a")};
    EXPECT_EQ(export_map_csv(&one, path, false, csv_shown)->body, "<chosen> \u00B7 1 rows");
    core::Map none;
    EXPECT_EQ(export_map_csv(&none, path, false, csv_shown)->body, "<chosen> \u00B7 0 rows");
    // Three exports went to this path, of two, one and no registers, so each text was shorter than
    // the one before. Had the file not been truncated, the end of an earlier row would still
    // follow the header here.
    EXPECT_EQ(slurp(path), kHeaderLine);
}

TEST(MapCsvFiles, FreshExportNeverReplacesAFile) {
    TempDir dir;
    spit(dir / "plant.csv", "mine");
    spit(dir / "plant-2.csv", "mine too");
    const core::Map map = csv_two_registers();
    // The search for a free name tries the name itself and then adds -2, -3 and so on before the
    // extension. With plant.csv and plant-2.csv taken it ends at plant-3.csv, and the toast shows
    // the name really written rather than the one asked for.
    auto toast = export_map_csv(&map, dir / "plant.csv", true, csv_shown);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->body, "<plant-3.csv> \u00B7 2 rows");
    EXPECT_EQ(slurp(dir / "plant.csv"), "mine");
    EXPECT_EQ(slurp(dir / "plant-2.csv"), "mine too");
    EXPECT_EQ(slurp(dir / "plant-3.csv"), map_csv_text(map.registers));

    // A link where the name is free is a taken name too: O_EXCL does not follow it.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "other.csv").c_str()), 0);
    EXPECT_EQ(export_map_csv(&map, dir / "other.csv", true, csv_shown)->body, "<other-2.csv> \u00B7 2 rows");
    // The link points at a file that does not exist, so writing through it would have created
    // "elsewhere". An exists() check on the link would not have caught this either, because it
    // follows the link and reports false.
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(MapCsvFiles, ExportFailuresAndNoDraft) {
    TempDir dir;
    const core::Map map = csv_two_registers();
    // The parent folder is missing and the export does not create it, so the system's own error
    // text, ENOENT with number 2, becomes the body of the toast.
    auto toast = export_map_csv(&map, dir / "missing" / "x.csv", false, csv_shown);
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, "Could not export");
    EXPECT_EQ(toast->body, "No such file or directory (os error 2)");
    EXPECT_EQ(toast->icon, ui::Glyph::CircleX);

    // Without a draft there is nothing to export, and that is not a failure: no toast comes back
    // and no empty file is left behind.
    EXPECT_FALSE(export_map_csv(nullptr, dir / "x.csv", false, csv_shown));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.csv"));
}

TEST(MapCsvFiles, ImportReadsTheFile) {
    TempDir dir;
    spit(dir / "in.csv", "address,name\r\n1,a\r\n2,b\r\n");
    auto out = read_csv_import({dir.path(), dir / "in.csv", false});
    EXPECT_FALSE(out.failure);
    EXPECT_EQ(out.file_name, "in.csv");
    ASSERT_TRUE(out.rows);
    EXPECT_EQ(out.rows->registers, (std::vector<Register>{csv_reg(1, "a"), csv_reg(2, "b")}));
    // The import also reports which columns the header had, one bit for each MapCsvColumn; address
    // and name are the two lowest. The merge needs this to tell an empty cell from a column the
    // file does not have.
    EXPECT_EQ(out.rows->columns, MapCsvColumns(0b11));

    spit(dir / "head.csv", "address,name\n");
    auto empty = read_csv_import({dir.path(), dir / "head.csv", false});
    // A file with a header alone gives rows that are present but empty, which replaces the
    // registers with none. A failed import leaves rows unset, so callers must test the optional
    // and not the size of the list.
    ASSERT_TRUE(empty.rows);
    EXPECT_EQ(empty.rows->registers, std::vector<Register>{});
}

TEST(MapCsvFiles, ImportFailuresLeaveNoRegisters) {
    TempDir dir;
    // Opening a FIFO for reading normally blocks until something opens it for writing, so an
    // import that did not look at the kind of file first could hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    // A device that never ends, reached through a link. The expected answer is "not a regular
    // file", so the check has to look at what the link points to.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.csv").c_str()), 0);
    // The byte E9 is é in Latin-1, but in UTF-8 it starts a sequence of three bytes. A line feed
    // follows it here, so the text is invalid and the file is refused as a whole instead of being
    // read with a damaged name.
    spit(dir / "latin1.csv", "address,name\n1,caf\xE9\n");
    spit(dir / "bad.csv", "address,name\n1,a\nx,b\n");
    const struct {
        std::string name;
        // The flag changes the answer for a missing file alone: "No CSV to import" with the place
        // to put it, instead of the system error. A file that is there but wrong gives the same
        // message either way, as the two bad.csv cases show.
        bool fallback;
        std::string title;
        std::string body;
        ui::Glyph icon;
    } cases[] = {
        {"fifo.csv", false, "Could not import the CSV", "not a regular file", ui::Glyph::CircleX},
        {"zero.csv", false, "Could not import the CSV", "not a regular file", ui::Glyph::CircleX},
        {"latin1.csv", false, "Could not import the CSV", "stream did not contain valid UTF-8",
         ui::Glyph::CircleX},
        {"missing.csv", false, "Could not import the CSV", "No such file or directory (os error 2)",
         ui::Glyph::CircleX},
        {"bad.csv", false, "Could not import the CSV",
         "line 3, column address: \"x\" is not an address 0 to 65535", ui::Glyph::CircleX},
        // The maps folder's fixed file, taken when no dialog could be shown: the user is told where to put
        // it.
        {"missing.csv", true, "No CSV to import", "Put missing.csv in " + dir.path().string(),
         ui::Glyph::CircleX},
        {"bad.csv", true, "Could not import the CSV",
         "line 3, column address: \"x\" is not an address 0 to 65535", ui::Glyph::CircleX},
    };
    for (const auto& c : cases) {
        auto out = read_csv_import({dir.path(), dir / c.name, c.fallback});
        EXPECT_FALSE(out.rows) << c.name;
        ASSERT_TRUE(out.failure) << c.name;
        EXPECT_EQ(out.failure->title, c.title) << c.name;
        EXPECT_EQ(out.failure->body, c.body) << c.name;
        EXPECT_EQ(out.failure->icon, c.icon) << c.name;
        EXPECT_EQ(out.failure->kind, ToastKind::Failed) << c.name;
    }
}

TEST(MapCsvImport, MoreRowsThanAMapHoldsAreRefused) {
    std::string text = "address,name\n";
    for (std::size_t i = 0; i < kMapCsvRowLimit; ++i) text += "1,a\n";
    ASSERT_TRUE(read_map_csv(text).ok());
    text += "1,a\n";
    auto refused = read_map_csv(text);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "line 262146: more than 262144 rows; a map holds at most 262144 registers");
    // An open quote is still what is said first, as the whole file is looked at before any row counts.
    text += "\"";
    EXPECT_EQ(read_map_csv(text).error(), "line 262147: unterminated quote");
}

// ---- Applying an import to the map tab ----

// The fields of the map tab's state that an import touches.
TEST(MapCsvApply, ReplacesOnlyTheRegisters) {
    MapEditorState s;
    s.draft = csv_two_registers();
    s.draft->note = "kept";
    // The selection and the open cell edit refer to positions in the old list of registers. After
    // the import those positions may be gone or belong to another register, so both have to be
    // dropped, and the generation goes up by one from 4 to 5.
    s.selected = 1;
    s.cell_edit = ui::CellEdit{1, 2, "typed", true, false};
    s.generation = 4;
    const PendingToast toast = apply_csv_import(s, "in.csv", MapCsvRows{{csv_reg(9, "z")}, MapCsvColumns(0b11)});
    ASSERT_TRUE(s.draft);
    EXPECT_EQ(s.draft->registers, std::vector<Register>{csv_reg(9, "z")});
    EXPECT_EQ(s.draft->title, "Plant");
    EXPECT_EQ(s.draft->note, "kept");
    EXPECT_FALSE(s.selected);
    EXPECT_FALSE(s.cell_edit);
    EXPECT_EQ(s.generation, 5u);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(toast.title, "CSV imported");
    // The row for address 9 matches neither register of the draft, at addresses 1 and 2. It counts
    // as one imported and both old ones as removed, which the toast has to say because they
    // disappear from the draft.
    EXPECT_EQ(toast.body, "1 registers from in.csv (unsaved) \u00B7 2 removed (not in the file)");
    EXPECT_EQ(toast.icon, ui::Glyph::FileInput);

    // A tab without a draft has nothing to merge into, so the import is refused and the state
    // stays as it was. The generation and the dirty flag must not move, since nothing changed.
    MapEditorState none;
    const PendingToast refused = apply_csv_import(none, "in.csv", MapCsvRows{{csv_reg(9, "z")}, MapCsvColumns(0b11)});
    EXPECT_EQ(refused.title, "Could not import the CSV");
    EXPECT_FALSE(none.draft);
    EXPECT_EQ(none.generation, 0u);
    EXPECT_FALSE(none.dirty);
}

TEST(MapCsvApply, ARowOfARegisterKeepsWhatTheFileHasNoColumnFor) {
    // Step, accepts, note, group and the invalid_when reference have no column in the CSV. They
    // can survive an import only by being copied from the draft register that a row is matched
    // with.
    Register flow = csv_reg(10, "flow", [](Register& r) {
        r.label = "Flow";
        r.unit = "l/s";
        r.step = 0.5;
        r.accepts = std::pair{0.0, 10.0};
        r.note = "calibrated";
        r.group = "loop";
        r.invalid_when = core::BitRef{11, 3};
    });
    // Three registers share address 11, so the address alone cannot pair them with their rows. The
    // rows list alarms before mode while the draft has them the other way round; pairing them by
    // position would give the enum labels to alarms and the bits to mode.
    Register mode = csv_reg(11, "mode", [](Register& r) {
        r.type = DataType::of(DataTypeKind::Enum);
        r.enum_labels = {{0, "off"}, {1, "on"}};
    });
    Register alarms = csv_reg(11, "alarms", [](Register& r) {
        r.type = DataType::of(DataTypeKind::Bits);
        r.bits = {"high", "low"};
    });
    Register pump = csv_reg(11, "pump", [](Register& r) {
        r.kind = RegisterKind::Coil;
        r.type = DataType::of(DataTypeKind::Bool);
        r.note = "main pump";
    });
    // No row has address 20, which makes "gone" the one register that the merge removes.
    const std::vector<Register> draft = {flow, mode, alarms, pump, csv_reg(20, "gone")};

    // address, name, unit, type: rows in another order, one register renamed, one new.
    MapCsvColumns columns;
    // Label is left out on purpose here and added further down, so the same draft shows both
    // outcomes: a label kept because the file has no such column, and a label cleared because the
    // column is there and empty.
    for (MapCsvColumn c : {MapCsvColumn::Address, MapCsvColumn::Name, MapCsvColumn::Unit, MapCsvColumn::Type})
        columns.set(std::size_t(c));
    const std::vector<Register> rows = {
        csv_reg(11, "alarms", [](Register& r) { r.type = DataType::of(DataTypeKind::Bits); }),
        csv_reg(11, "mode", [](Register& r) { r.type = DataType::of(DataTypeKind::Enum); }),
        csv_reg(10, "flow_rate", [](Register& r) { r.unit = "m3/h"; }),
        csv_reg(12, "new"),
        csv_reg(11, "pump", [](Register& r) {
            r.kind = RegisterKind::Coil;
            r.type = DataType::of(DataTypeKind::Bool);
        }),
    };
    const CsvMerge merged = merge_csv_rows(draft, MapCsvRows{rows, columns});
    ASSERT_EQ(merged.registers.size(), 5u);
    // The result follows the order of the file, not of the draft: alarms comes first although it
    // is third in the draft. Comparing with the complete draft register shows that its bits came
    // along.
    EXPECT_EQ(merged.registers[0], alarms);
    EXPECT_EQ(merged.registers[1], mode);
    // The row at address 10 has a new name, yet it is matched with flow because no other register
    // has that address. The expected register is flow with just the two cells from the file
    // replaced.
    Register renamed = flow;
    renamed.name = "flow_rate";
    renamed.unit = "m3/h";
    EXPECT_EQ(merged.registers[2], renamed) << "the label, which the file has no column for, stays";
    EXPECT_EQ(merged.registers[3], csv_reg(12, "new"));
    EXPECT_EQ(merged.registers[4], pump);
    EXPECT_EQ(merged.removed, 1u);

    // A column the file has, left empty, is the default: the label goes.
    columns.set(std::size_t(MapCsvColumn::Label));
    const CsvMerge cleared = merge_csv_rows(draft, MapCsvRows{{csv_reg(10, "flow")}, columns});
    EXPECT_EQ(cleared.registers[0].label, "");
    EXPECT_EQ(cleared.registers[0].note, "calibrated");
    // The draft has five registers and the file one row, which matches flow. That leaves mode,
    // alarms, pump and gone as the four removed.
    EXPECT_EQ(cleared.removed, 4u);
}

// Export, then import into the same map with no edit: nothing changes, for every sample map.
TEST(MapCsvApply, ARoundTripOfEverySampleMapChangesNothing) {
    for (const auto& [file, map] : core::sample_maps()) {
        MapEditorState s;
        s.draft = map;
        // read_map_csv returns the columns along with the registers, where parse_map_csv gives the
        // registers alone. The merge needs both: the fields without a column have to come from the
        // draft for the map to end up unchanged.
        auto rows = read_map_csv(map_csv_text(map.registers));
        ASSERT_TRUE(rows.ok()) << file << ": " << rows.error();
        const PendingToast toast = apply_csv_import(s, "x.csv", std::move(rows).value());
        EXPECT_EQ(core::diff_maps(map, *s.draft), std::vector<core::MapChange>{}) << file;
        EXPECT_EQ(*s.draft, map) << file;
        // The text ends after "(unsaved)". The part about removed registers appears only when some
        // were removed, so its absence shows that each one found its row.
        EXPECT_EQ(toast.body, fmt::format("{} registers from x.csv (unsaved)", map.registers.size())) << file;
    }
}

TEST(MapCsvText, FormulasAreWrittenAsTextAndReadBack) {
    // Cells that start with =, +, @, a tab or a carriage return, or with a minus sign and no plain
    // number after it, get an apostrophe in front. A name that already reads '=kept gets a second
    // one, since the reader takes one away before such a character. 'plain is written as it is,
    // because its apostrophe stands before an ordinary letter and is kept on reading.
    const std::vector<Register> regs = {
        csv_reg(1, "=HYPERLINK(\"http://x\",\"y\")"),
        csv_reg(2, "@cmd", [](Register& r) { r.label = "+SUM(A1)"; }),
        csv_reg(3, "t", [](Register& r) {
            // The unit starts with a carriage return, so it needs both the apostrophe and the
            // quotes, or the line would break in the middle of the cell. The offset of -5 and the
            // min of -40 are plain numbers and stay as they are.
            r.unit = "\r=1";
            r.offset = -5;
            r.min = -40;
            r.sentinel = {-1, 65535};
        }),
        csv_reg(4, "'=kept", [](Register& r) { r.label = "-not a number"; }),
        csv_reg(5, "'plain", [](Register& r) { r.label = "\tx"; }),
    };
    const std::string text = map_csv_text(regs);
    EXPECT_EQ(text, std::string(kHeaderLine) +
                        "1,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,holding,uint16,,,,,,,,\r\n"
                        "2,'@cmd,'+SUM(A1),holding,uint16,,,,,,,,\r\n"
                        "3,t,,holding,uint16,,,-5,\"'\r=1\",,-40,,\"'-1;65535\"\r\n"
                        "4,''=kept,'-not a number,holding,uint16,,,,,,,,\r\n"
                        "5,'plain,'\tx,holding,uint16,,,,,,,,\r\n");
    auto back = parse_map_csv(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, regs);
    // An apostrophe a spreadsheet user typed to keep a value as text is not part of it.
    auto typed = parse_map_csv("address,name,offset\n7,'-x,'-2\n");
    ASSERT_TRUE(typed.ok()) << typed.error();
    // The apostrophe goes before the cell is converted, so '-2 still reads as the number -2 in the
    // offset column.
    EXPECT_EQ(*typed, std::vector<Register>{csv_reg(7, "-x", [](Register& r) { r.offset = -2; })});
}

// ---- The dialog flow ----

struct CsvFlow {
    TempDir dir;
    core::Map draft = csv_two_registers();
    std::optional<PendingCsvDialog> pending;

    // The context holds a pointer to this object's draft, so it must not be used after the CsvFlow
    // is gone. The map's file name is what turns into plant.csv when no dialog can be shown.
    CsvDialogContext context() const {
        return CsvDialogContext{&draft, "plant.korvelmap.json", dir.path(), csv_shown};
    }
    CsvOutcome answer(CsvDialogKind kind, DialogResult result) {
        // The handle already carries its answer, so a single poll delivers it. Replacing pending
        // on each call lets one flow play several dialogs in a row against the same folder.
        pending = PendingCsvDialog{kind, DialogHandle::ready(std::move(result))};
        return poll_csv_dialog(pending, context());
    }
};

TEST(MapCsvDialog, ExportGoesWhereChosenOrBesideTheMaps) {
    CsvFlow f;
    auto chosen = f.answer(CsvDialogKind::Export, DialogResult::chosen(f.dir / "out"));
    EXPECT_FALSE(f.pending);
    EXPECT_FALSE(chosen.import);
    ASSERT_TRUE(chosen.toast);
    EXPECT_EQ(chosen.toast->body, "<out> \u00B7 2 rows");
    EXPECT_EQ(slurp(f.dir / "out"), map_csv_text(f.draft.registers));

    // No file dialog: the maps folder's CSV of the map, as a new file beside one already there.
    auto fixed =
        f.answer(CsvDialogKind::Export, DialogResult::failed("No file dialog is available on this desktop"));
    // The reason for the dialog's failure is not shown, since the export went through to the fixed
    // name. The second failure below gets plant-2.csv: the user did not choose this place, so a
    // file already there must not be replaced.
    EXPECT_EQ(fixed.toast->body, "<plant.csv> \u00B7 2 rows");
    auto again = f.answer(CsvDialogKind::Export, DialogResult::failed("no portal"));
    EXPECT_EQ(again.toast->body, "<plant-2.csv> \u00B7 2 rows");
    EXPECT_EQ(slurp(f.dir / "plant.csv"), slurp(f.dir / "plant-2.csv"));
}

TEST(MapCsvDialog, ImportReadsWhereChosenOrTheFixedFile) {
    CsvFlow f;
    auto chosen = f.answer(CsvDialogKind::Import, DialogResult::chosen(f.dir / "picked.csv"));
    // picked.csv does not exist, and still no failure comes back. Polling just hands over a
    // request with the path, the folder and the flag; reading the file is a separate step through
    // read_csv_import.
    EXPECT_FALSE(chosen.toast);
    ASSERT_TRUE(chosen.import);
    EXPECT_EQ(chosen.import->path, f.dir / "picked.csv");
    EXPECT_FALSE(chosen.import->fallback);
    EXPECT_EQ(chosen.import->maps_folder, f.dir.path());

    auto fixed = f.answer(CsvDialogKind::Import, DialogResult::failed("no portal"));
    ASSERT_TRUE(fixed.import);
    EXPECT_EQ(fixed.import->path, f.dir / "plant.csv");
    EXPECT_TRUE(fixed.import->fallback);
}

TEST(MapCsvDialog, WaitsWithoutBlockingAndEndsOnCancelOrAVanishedWorker) {
    CsvFlow f;
    // The sender has to stay alive for the first poll, because its destruction is itself a signal.
    // As long as it exists without an answer, the poll returns at once and leaves pending set.
    auto [handle, sender] = make_dialog_channel();
    f.pending = PendingCsvDialog{CsvDialogKind::Export, std::move(handle)};
    auto waiting = poll_csv_dialog(f.pending, f.context());
    EXPECT_TRUE(f.pending);
    EXPECT_FALSE(waiting.toast);

    {
        // Moving the sender into this block destroys it at the closing brace, as when a worker
        // ends early. The next poll has to clear pending, or the tab would wait for good on an
        // answer that cannot come.
        DialogSender gone = std::move(sender);  // the worker ends without an answer
    }
    auto vanished = poll_csv_dialog(f.pending, f.context());
    EXPECT_FALSE(f.pending);
    EXPECT_FALSE(vanished.toast);
    EXPECT_FALSE(vanished.import);

    auto cancelled = f.answer(CsvDialogKind::Import, DialogResult::cancelled());
    EXPECT_FALSE(f.pending);
    EXPECT_FALSE(cancelled.toast);
    // An empty folder shows that neither ending was taken for a missing dialog: an export that had
    // fallen back would have written plant.csv here.
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.path()));

    // Nothing pending: nothing happens.
    EXPECT_FALSE(poll_csv_dialog(f.pending, f.context()).toast);
}

TEST(MapCsvDialog, ExportWithoutADraftWritesNothing) {
    CsvFlow f;
    f.pending =
        PendingCsvDialog{CsvDialogKind::Export, DialogHandle::ready(DialogResult::failed("no portal"))};
    CsvDialogContext context = f.context();
    // A failed dialog would lead to the fixed file, but with no draft there is nothing to write.
    // The dialog still counts as answered, so pending is cleared even though no toast is shown.
    context.draft = nullptr;
    EXPECT_FALSE(poll_csv_dialog(f.pending, context).toast);
    EXPECT_FALSE(f.pending);
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.path()));
}

}  // namespace
}  // namespace korvel::app
