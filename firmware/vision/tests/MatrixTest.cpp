/*
 * Checks the arithmetic of a matrix of doubles sized at run time and the status codes it returns.
 * Operations answer 0 on success and another code on failure, and several tests make sure that a
 * failed call leaves the elements as they were. A matrix keeps the capacity it was built with, so
 * a result is accepted or refused by its number of elements and not by the shape the target had
 * before. Results are compared with a tolerance, and the shapes must agree too.
 */
#include "vision/Math/Matrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "vxworks/console.h"

namespace lmsx {
namespace {

// A rows x columns matrix holding the values row-major.
struct Filled {
    // The vector must hold rows * columns values, because setAll receives only a pointer and
    // cannot check. The size given here is also the capacity that the later checks run into.
    Filled(int32_t rows, int32_t columns, std::vector<double> values) : m(rows, columns, 0.0)
    {
        m.setAll(values.data(), rows, columns);
    }
    Matrix m;
};

// A determinant of 0 is no error in itself: the all-zero 2 x 2 matrix gives status 0. Status 7
// appears where a 3 x 3 matrix or minor holds nothing but zeros. By hand, the second 2 x 2 case is
// 3 * 6 - 8 * 4 = -14.
TEST(Matrix, Determinants)
{
    struct Case {
        int32_t n;
        std::vector<double> values;
        int status;
        double determinant;
    };
    const Case cases[] = {
        {1, {-4.5}, 0, -4.5},
        {2, {0, 0, 0, 0}, 0, 0.0},
        {2, {3, 8, 4, 6}, 0, -14.0},
        {3, {0, 0, 0, 1, 2, 3, 4, 5, 7}, 0, 0.0},  // pivot row is the second row
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 0.0},
        {4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 7, 0.0},  // all-zero 3 x 3 minor
        {3, {1, 2, 3, 0, 1, 4, 5, 6, 0}, 0, 1.0},
        {3, {2, -3, 1, 2, 0, -1, 1, 4, 5}, 0, 49.0},
        {4, {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0}, 0, 30.0},
    };
    for (const Case& c : cases) {
        Filled f(c.n, c.n, c.values);
        // -99 is not an expected result, so a call that reports success without writing the value
        // fails the comparison.
        double d = -99.0;
        EXPECT_EQ(f.m.computeDeterminant(d), c.status) << c.n;
        if (c.status == 0) {
            EXPECT_NEAR(d, c.determinant, 1e-9) << c.n;
        }
        // The elements themselves stay.
        Filled original(c.n, c.n, c.values);
        EXPECT_TRUE(f.m.equals(original.m, 0.0));
    }
}

TEST(Matrix, DeterminantOfNonSquareFails)
{
    Filled f(2, 3, {1, 2, 3, 4, 5, 6});
    double d = 0;
    EXPECT_EQ(f.m.computeDeterminant(d), Matrix::MATRIX_NOT_SQUARE);
}

// The 3 x 3 matrix has determinant 1, so its inverse consists of whole numbers; the tolerance only
// allows for rounding.
TEST(Matrix, Inversions)
{
    struct Case {
        int32_t n;
        std::vector<double> values;
        std::vector<double> inverse;
    };
    const Case cases[] = {
        {1, {4}, {0.25}},
        {2, {2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
        {3, {1, 2, 3, 0, 1, 4, 5, 6, 0}, {-24, 18, 5, 20, -15, -4, -5, 4, 1}},
    };
    for (const Case& c : cases) {
        Filled f(c.n, c.n, c.values);
        ASSERT_EQ(f.m.invert(), 0) << c.n;
        Filled expected(c.n, c.n, c.inverse);
        EXPECT_TRUE(f.m.equals(expected.m, 1e-9)) << c.n;
    }
}

// 1 * 4 - 2 * 2 = 0 makes the first matrix singular. The comparison afterwards is exact, so a
// failure must not leave partly computed elements behind.
TEST(Matrix, SingularInversionLeavesMatrix)
{
    struct Case {
        int32_t rows;
        int32_t columns;
        std::vector<double> values;
        int status;
    };
    const Case cases[] = {
        {2, 2, {1, 2, 2, 4}, Matrix::MATRIX_SINGULAR},
        {1, 1, {0}, Matrix::MATRIX_SINGULAR},  // no infinite inverse
        {3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, Matrix::MATRIX_ZERO_SUBMATRIX},
        {2, 3, {1, 2, 3, 4, 5, 6}, Matrix::MATRIX_NOT_SQUARE},
    };
    for (const Case& c : cases) {
        Filled f(c.rows, c.columns, c.values);
        EXPECT_EQ(f.m.invert(), c.status);
        Filled original(c.rows, c.columns, c.values);
        EXPECT_TRUE(f.m.equals(original.m, 0.0));
    }
}

TEST(Matrix, RedimensionKeepsMemoryLayout)
{
    Filled f(2, 3, {1, 2, 3, 4, 5, 6});
    // The six values stay in row-major order and are only cut into rows differently. Row 2, column
    // 0 of a 3 x 2 matrix is element 2 * 2 + 0 = 4, which holds 5.
    ASSERT_EQ(f.m.redimension(3, 2), 0);
    Filled expected(3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(f.m.equals(expected.m, 0.0));
    EXPECT_EQ(f.m.at(2, 0), 5.0);
    // Nine elements exceed the capacity of six, so the shape must stay 3 x 2.
    EXPECT_EQ(f.m.redimension(3, 3), Matrix::MATRIX_CAPACITY_EXCEEDED);
    EXPECT_EQ(f.m.getRows(), 3);
    EXPECT_EQ(f.m.redimension(1, 1), 0);
}

TEST(Matrix, Equals)
{
    Filled a(2, 2, {1, 2, 3, 4});
    Filled same(2, 2, {1, 2, 3, 4});
    Filled near(2, 2, {1, 2, 3, 4.001});
    Filled reshaped(1, 4, {1, 2, 3, 4});
    EXPECT_TRUE(a.m.equals(same.m, 0.0));
    EXPECT_FALSE(a.m.equals(near.m, 0.0));
    EXPECT_TRUE(a.m.equals(near.m, 0.01));
    // The same four values in the same order, yet no tolerance makes up for a different shape.
    EXPECT_FALSE(a.m.equals(reshaped.m, 100.0));
}

TEST(Matrix, TransposeAndCopyTranspose)
{
    Filled f(2, 3, {1, 2, 3, 4, 5, 6});
    Filled expected(3, 2, {1, 4, 2, 5, 3, 6});
    Matrix target(3, 3, 0.0);
    // The target has room for nine elements and takes on the 3 x 2 shape of the result; otherwise
    // the comparison would fail.
    EXPECT_EQ(target.copyTranspose(f.m), 0);
    EXPECT_TRUE(target.equals(expected.m, 0.0));
    EXPECT_EQ(target.copyTranspose(target), Matrix::MATRIX_SELF_OPERAND);
    Matrix small(2, 2, 0.0);
    EXPECT_EQ(small.copyTranspose(f.m), Matrix::MATRIX_CAPACITY_EXCEEDED);
    // Works in place, so it comes last: the calls above need f as 2 x 3.
    EXPECT_EQ(f.m.transpose(), 0);
    EXPECT_TRUE(f.m.equals(expected.m, 0.0));
}

TEST(Matrix, MultiplyChecksTargetCapacity)
{
    Filled a(3, 2, {1, 2, 3, 4, 5, 6});
    Filled b(2, 2, {1, 0, -1, 2});
    // The first row is 1 * 1 + 2 * -1 = -1 and 1 * 0 + 2 * 2 = 4.
    Filled expected(3, 2, {-1, 4, -1, 8, -1, 12});
    Matrix roomy(3, 3, 0.0);
    EXPECT_EQ(multiply(a.m, b.m, roomy), 0);
    EXPECT_TRUE(roomy.equals(expected.m, 0.0));
    Matrix tight(2, 2, 0.0);
    EXPECT_EQ(multiply(a.m, b.m, tight), Matrix::MATRIX_CAPACITY_EXCEEDED);
    EXPECT_EQ(multiply(b.m, a.m, roomy), Matrix::MATRIX_DIMENSION_MISMATCH);
    // Writing into an operand would destroy elements that later sums still need.
    EXPECT_EQ(multiply(a.m, b.m, a.m), Matrix::MATRIX_SELF_OPERAND);
}

TEST(Matrix, ElementWiseOperations)
{
    Filled a(2, 2, {1, 2, 3, 4});
    Filled b(2, 2, {2, 2, 0.5, -1});
    Matrix c(2, 2, 0.0);
    // c carries over from step to step, so each expected matrix builds on the one before. The
    // compound operators return a status and not the matrix, so they cannot be chained.
    EXPECT_EQ(arrayMultiply(a.m, b.m, c), 0);
    EXPECT_TRUE(c.equals(Filled(2, 2, {2, 4, 1.5, -4}).m, 0.0));
    EXPECT_EQ(c += a.m, 0);
    EXPECT_TRUE(c.equals(Filled(2, 2, {3, 6, 4.5, 0}).m, 0.0));
    EXPECT_EQ(c -= b.m, 0);
    EXPECT_TRUE(c.equals(Filled(2, 2, {1, 4, 4, 1}).m, 0.0));
    // 1 4 4 1 is doubled to 2 8 8 2 and then raised by 1.
    EXPECT_EQ(c *= 2.0, 0);
    EXPECT_EQ(c += 1.0, 0);
    EXPECT_TRUE(c.equals(Filled(2, 2, {3, 9, 9, 3}).m, 0.0));
    Filled wrong(1, 2, {1, 1});
    EXPECT_EQ(c += wrong.m, Matrix::MATRIX_DIMENSION_MISMATCH);
    EXPECT_EQ(c -= wrong.m, Matrix::MATRIX_DIMENSION_MISMATCH);
    EXPECT_EQ(arrayMultiply(a.m, wrong.m, c), Matrix::MATRIX_DIMENSION_MISMATCH);
}

TEST(Matrix, AdjugateOfThreeByThree)
{
    Filled f(3, 3, {1, 2, 3, 0, 1, 4, 5, 6, 0});
    // The adjugate is the transposed matrix of cofactors: the 18 in row 0, column 1 is the
    // cofactor of row 1, column 0, -(2 * 0 - 3 * 6).
    EXPECT_EQ(f.m.toAdjugate(), 0);
    // det = 1, so the adjugate equals the inverse.
    EXPECT_TRUE(f.m.equals(Filled(3, 3, {-24, 18, 5, 20, -15, -4, -5, 4, 1}).m, 1e-9));
}

TEST(Matrix, PrintsRows)
{
    ConsoleCapture capture;
    Filled(2, 2, {1.5, -2, 0, 10}).m.printSummary();
    // Positive numbers and zero carry a plus sign, and an empty line ends the matrix.
    EXPECT_EQ(capture.text(), "+1.500000  -2.000000  ;\n+0.000000  +10.000000  ;\n\n");
}

}  // namespace
}  // namespace lmsx
