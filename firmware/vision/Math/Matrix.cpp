/*
 * Dense matrix arithmetic works in place on a row-major buffer whose size is fixed at
 * construction; changing the dimensions only changes how that buffer is read. A second buffer of
 * the same size serves transposition and determinants, so its contents do not survive from one
 * operation to the next. Inversion ties the pieces together: determinant first, then cofactors,
 * their transpose, and a scaling by the reciprocal determinant. Failures come back as status
 * codes, which callers must check before using the result.
 */
#include "vision/Math/Matrix.h"

#include <cmath>
#include <utility>

#include "vxworks/console.h"

namespace lmsx {

namespace {

// An absolute bound, not relative to the elements: a 3 x 3 diagonal matrix of 1e-4 has determinant
// 1e-12 and is refused by invert.
constexpr double SINGULAR_LIMIT = 1e-9;

int32_t elementCount(int32_t rows, int32_t columns)
{
    if (rows <= 0 || columns <= 0)
        return 0;
    // The product is formed in 64 bits because it can overflow 32: 50000 x 50000 is 2500000000,
    // above INT32_MAX, and yields 0 elements.
    const int64_t n = int64_t{rows} * columns;
    return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

}  // namespace

Matrix::Matrix(int32_t rows, int32_t columns, double value)
{
    const int32_t n = elementCount(rows, columns);
    capacity_ = n;
    // Without elements both dimensions become 0, so a request for 0 x 5 gives a 0 x 0 matrix.
    rows_ = n == 0 ? 0 : rows;
    columns_ = n == 0 ? 0 : columns;
    data_.assign(static_cast<size_t>(n), value);
    // Must be as large as data_, since transpose swaps the two buffers.
    scratch_.assign(static_cast<size_t>(n), 0.0);
}

int Matrix::setAll(double value)
{
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] = value;
    return MATRIX_OK;
}

int Matrix::setAll(const double* values, int32_t rows, int32_t columns)
{
    const int status = redimension(rows, columns);
    if (status != MATRIX_OK)
        return status;
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] = values[i];
    return MATRIX_OK;
}

int Matrix::redimension(int32_t rows, int32_t columns)
{
    // A capacity of 12 admits 3 x 4, 4 x 3 or 2 x 5 but not 4 x 4. A refusal leaves the matrix as
    // it was.
    if (rows < 0 || columns < 0 || int64_t{rows} * columns > capacity_)
        return MATRIX_CAPACITY_EXCEEDED;
    rows_ = rows;
    columns_ = columns;
    return MATRIX_OK;
}

bool Matrix::equals(const Matrix& other, double tolerance) const
{
    if (rows_ != other.rows_ || columns_ != other.columns_)
        return false;
    for (int32_t i = 0; i < rows_ * columns_; ++i) {
        if (matrixAbs(data_[i] - other.data_[i]) > tolerance)
            return false;
    }
    return true;
}

int Matrix::copy(const Matrix& other)
{
    if (&other == this)
        return MATRIX_OK;
    const int status = redimension(other.rows_, other.columns_);
    if (status != MATRIX_OK)
        return status;
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] = other.data_[i];
    return MATRIX_OK;
}

int Matrix::copyTranspose(const Matrix& other)
{
    // The target is redimensioned before the source is read, so the two must be distinct;
    // transpose handles the in-place case.
    if (&other == this)
        return MATRIX_SELF_OPERAND;
    const int status = redimension(other.columns_, other.rows_);
    if (status != MATRIX_OK)
        return status;
    for (int32_t r = 0; r < other.rows_; ++r) {
        for (int32_t c = 0; c < other.columns_; ++c)
            at(c, r) = other.at(r, c);
    }
    return MATRIX_OK;
}

int Matrix::transpose()
{
    for (int32_t r = 0; r < rows_; ++r) {
        // The new row length is the old rows_. In a 2 x 3 matrix, element (0, 2) moves from index
        // 2 to 2 * 2 + 0 = 4.
        for (int32_t c = 0; c < columns_; ++c)
            scratch_[static_cast<size_t>(c) * rows_ + r] = at(r, c);
    }
    std::swap(rows_, columns_);
    data_.swap(scratch_);
    return MATRIX_OK;
}

// The inverse is the adjugate divided by the determinant. For rows (4, 7) and (2, 6) the
// determinant is 10, the adjugate has rows (6, -7) and (-2, 4), and the result is (0.6, -0.7) and
// (-0.2, 0.4).
int Matrix::invert()
{
    if (rows_ != columns_)
        return MATRIX_NOT_SQUARE;
    if (rows_ == 1) {
        // A 1 x 1 zero would give an infinite inverse; singular like any other.
        if (data_[0] > -SINGULAR_LIMIT && data_[0] < SINGULAR_LIMIT)
            return MATRIX_SINGULAR;
        data_[0] = 1.0 / data_[0];
        return MATRIX_OK;
    }
    // Must come before toAdjugate, which overwrites the elements. An all-zero 3 x 3 matrix already
    // fails here with MATRIX_ZERO_SUBMATRIX, not MATRIX_SINGULAR.
    double determinant = 0.0;
    int status = computeDeterminant(determinant);
    if (status != MATRIX_OK)
        return status;
    if (determinant > -SINGULAR_LIMIT && determinant < SINGULAR_LIMIT)
        return MATRIX_SINGULAR;
    status = toAdjugate();
    if (status != MATRIX_OK)
        return status;
    return *this *= 1.0 / determinant;
}

int Matrix::computeDeterminant(double& determinant)
{
    // The elimination works on this copy, which is what keeps data_ intact.
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        scratch_[i] = data_[i];
    if (rows_ != columns_)
        return MATRIX_NOT_SQUARE;
    return computeScratchDeterminant(rows_, determinant);
}

// Determinant of the n x n elements at the start of the scratch buffer, by
// recursive pivoted column elimination; consumes the scratch contents.
int Matrix::computeScratchDeterminant(int32_t n, double& determinant)
{
    double* s = scratch_.data();
    if (n == 1) {
        determinant = s[0];
        return MATRIX_OK;
    }
    if (n == 2) {
        determinant = s[0] * s[3] - s[1] * s[2];
        return MATRIX_OK;
    }
    int32_t pivotRow = -1;
    int32_t pivotColumn = 0;
    double pivot = 0.0;
    // Takes the first row with a non-zero element and, in it, the element of largest magnitude, so
    // the factors f below stay within -1 to 1.
    for (int32_t r = 0; r < n && pivotRow < 0; ++r) {
        int32_t best = 0;
        for (int32_t c = 1; c < n; ++c) {
            if (matrixAbs(s[r * n + c]) > matrixAbs(s[r * n + best]))
                best = c;
        }
        if (s[r * n + best] != 0.0) {
            pivotRow = r;
            pivotColumn = best;
            pivot = s[r * n + best];
        }
    }
    if (pivotRow < 0)
        return MATRIX_ZERO_SUBMATRIX;
    // Subtracting multiples of the pivot column clears the rest of the pivot row without changing
    // the determinant. The pivot row itself is not updated, because it is dropped next.
    for (int32_t c = 0; c < n; ++c) {
        if (c == pivotColumn)
            continue;
        const double f = s[pivotRow * n + c] / pivot;
        for (int32_t k = 0; k < n; ++k) {
            if (k != pivotRow)
                s[k * n + c] = s[k * n + c] - s[k * n + pivotColumn] * f;
        }
    }
    // Packs the remaining rows and columns to the front for the recursive call. The write index
    // never passes the read index, so no unread element is lost.
    int32_t out = 0;
    for (int32_t r = 0; r < n; ++r) {
        if (r == pivotRow)
            continue;
        for (int32_t c = 0; c < n; ++c) {
            if (c != pivotColumn)
                s[out++] = s[r * n + c];
        }
    }
    double minor = 0.0;
    const int status = computeScratchDeterminant(n - 1, minor);
    if (status != MATRIX_OK)
        return status;
    // Columns count from 1 here: an odd pivot column keeps the sign.
    const double sign = (pivotColumn + 1) % 2 == 1 ? 1.0 : -1.0;
    // The pivot row needs no sign of its own: a pivot below row 0 means row 0 was all zeros, and
    // the determinant is 0 either way. For rows (0, 2, 1), (1, 0, 3), (4, 1, 0) the pivot is 2 in
    // the second column, the minor is -12.5, and the result is -1 * 2 * -12.5 = 25.
    determinant = sign * pivot * minor;
    return MATRIX_OK;
}

int Matrix::toAdjugate()
{
    const int status = toCofactorMatrix();
    if (status != MATRIX_OK)
        return status;
    return transpose();
}

int Matrix::toCofactorMatrix()
{
    if (rows_ != columns_)
        return MATRIX_NOT_SQUARE;
    const int32_t n = rows_;
    if (n == 1) {
        data_[0] = 1.0;
        return MATRIX_OK;
    }
    // Collected apart from both members: data_ is still read for later minors, and scratch_ is
    // consumed by each determinant.
    std::vector<double> cofactors(static_cast<size_t>(n) * n, 0.0);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            int32_t out = 0;
            for (int32_t r = 0; r < n; ++r) {
                if (r == i)
                    continue;
                for (int32_t c = 0; c < n; ++c) {
                    if (c != j)
                        scratch_[out++] = at(r, c);
                }
            }
            double minor = 0.0;
            // The only failure possible here is an all-zero submatrix, whose determinant is 0.
            if (computeScratchDeterminant(n - 1, minor) != MATRIX_OK)
                minor = 0.0;
            cofactors[static_cast<size_t>(i) * n + j] = (i + j) % 2 == 1 ? -minor : minor;
        }
    }
    for (int32_t i = 0; i < n * n; ++i)
        data_[i] = cofactors[i];
    return MATRIX_OK;
}

int Matrix::operator+=(double value)
{
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] += value;
    return MATRIX_OK;
}

int Matrix::operator*=(double value)
{
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] *= value;
    return MATRIX_OK;
}

int Matrix::operator+=(const Matrix& other)
{
    if (rows_ != other.rows_ || columns_ != other.columns_)
        return MATRIX_DIMENSION_MISMATCH;
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] += other.data_[i];
    return MATRIX_OK;
}

int Matrix::operator-=(const Matrix& other)
{
    if (rows_ != other.rows_ || columns_ != other.columns_)
        return MATRIX_DIMENSION_MISMATCH;
    for (int32_t i = 0; i < rows_ * columns_; ++i)
        data_[i] -= other.data_[i];
    return MATRIX_OK;
}

void Matrix::printSummary() const
{
    for (int32_t r = 0; r < rows_; ++r) {
        for (int32_t c = 0; c < columns_; ++c)
            conPrintf("%+08f  ", at(r, c));
        conPrintf(";\n");
    }
    conPrintf("\n");
}

int multiply(const Matrix& a, const Matrix& b, Matrix& c)
{
    // C is redimensioned and filled while A and B are still being read, so sharing storage would
    // corrupt later sums.
    if (&c == &a || &c == &b)
        return Matrix::MATRIX_SELF_OPERAND;
    if (a.getColumns() != b.getRows())
        return Matrix::MATRIX_DIMENSION_MISMATCH;
    const int status = c.redimension(a.getRows(), b.getColumns());
    if (status != Matrix::MATRIX_OK)
        return status;
    for (int32_t i = 0; i < a.getRows(); ++i) {
        for (int32_t j = 0; j < b.getColumns(); ++j) {
            double sum = 0.0;
            for (int32_t k = 0; k < a.getColumns(); ++k)
                sum += a.at(i, k) * b.at(k, j);
            c.at(i, j) = sum;
        }
    }
    return Matrix::MATRIX_OK;
}

int arrayMultiply(const Matrix& a, const Matrix& b, Matrix& c)
{
    if (a.getRows() != b.getRows() || a.getColumns() != b.getColumns())
        return Matrix::MATRIX_DIMENSION_MISMATCH;
    const int status = c.redimension(a.getRows(), a.getColumns());
    if (status != Matrix::MATRIX_OK)
        return status;
    for (int32_t i = 0; i < a.getRows(); ++i) {
        for (int32_t j = 0; j < a.getColumns(); ++j)
            c.at(i, j) = a.at(i, j) * b.at(i, j);
    }
    return Matrix::MATRIX_OK;
}

double matrixAbs(double value)
{
    return value < 0 ? -value : value;
}

}  // namespace lmsx
