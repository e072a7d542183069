/* The yardstick for whole-process timings: a Levenberg-Marquardt fit of a
 * data file of the program's format, written in C against a compiled model
 * and GSL's multifit_nlinear, printing a report of the same kind (the
 * parameters with standard errors and 95 % limits, the correlations, the
 * statistics and the table of observed and fitted values).
 *
 *   gsl_fit FILE
 *
 * Models 1 (one-site Michaelis-Menten) and 6 (mixed inhibition); the bounds
 * lines are read and left unused, as the solver has none. */

#include <gsl/gsl_blas.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* An enum because C wants constant expressions for the array sizes below. */
enum { kMaxRows = 1004, kMaxParams = 4 };

/* Handed to both solver callbacks through their params pointer. Only the first n entries of each
   column are filled, and x2 is 0 throughout for model 1. */
struct data {
  int model;
  size_t n;
  double x1[kMaxRows], x2[kMaxRows], y[kMaxRows];
};

/* Model 1: y = P2 X1 / (X1 + P1). Model 6: y = P2 X1 / (P1 (1 + X2/P3) + X1 (1 + X2/P4)). */
static double model(const struct data* d, const double* p, size_t i) {
  const double s = d->x1[i];
  /* Model 1 must return here, since its parameter vector has only two elements and p[2] and p[3]
     lie beyond it. */
  if (d->model == 1) return p[1] * s / (s + p[0]);
  const double i2 = d->x2[i];
  return p[1] * s / (p[0] * (1.0 + i2 / p[2]) + s * (1.0 + i2 / p[3]));
}

static int residuals(const gsl_vector* x, void* params, gsl_vector* f) {
  const struct data* d = params;
  /* The residual is fitted minus observed, so the Jacobian is the plain derivative of the model
     with no change of sign, and main can add the observed value to get the fitted one back.
     Reading x->data as an array relies on a vector stride of 1. */
  for (size_t i = 0; i < d->n; ++i) gsl_vector_set(f, i, model(d, x->data, i) - d->y[i]);
  return GSL_SUCCESS;
}

static int jacobian(const gsl_vector* x, void* params, gsl_matrix* J) {
  const struct data* d = params;
  const double* p = x->data;
  for (size_t i = 0; i < d->n; ++i) {
    const double s = d->x1[i];
    if (d->model == 1) {
      const double den = s + p[0];
      /* With P1 = 1, P2 = 2 and s = 1, den is 2 and the row is -0.5, 0.5. */
      gsl_matrix_set(J, i, 0, -p[1] * s / (den * den));
      gsl_matrix_set(J, i, 1, s / den);
    } else {
      const double i2 = d->x2[i];
      const double a = 1.0 + i2 / p[2], b = 1.0 + i2 / p[3];
      const double den = p[0] * a + s * b;
      /* The rate is P2 s / den, so its derivative by a parameter inside den is -q times the
         derivative of den by that parameter. For P1 that is a. For P3 and P4 it is itself
         negative, so the signs cancel and the last two columns are positive. Both are zero where
         i2 is 0: rows without inhibitor tell nothing about P3 or P4. */
      const double q = p[1] * s / (den * den);
      gsl_matrix_set(J, i, 0, -q * a);
      gsl_matrix_set(J, i, 1, s / den);
      gsl_matrix_set(J, i, 2, q * p[0] * i2 / (p[2] * p[2]));
      gsl_matrix_set(J, i, 3, q * s * i2 / (p[3] * p[3]));
    }
  }
  return GSL_SUCCESS;
}

/* Up to n numbers of a line, before any "!", separated by blanks or commas. */
static size_t numbers(const char* line, double* v, size_t n) {
  size_t k = 0;
  const char* c = line;
  while (k < n && *c != '\0' && *c != '!') {
    char* end;
    const double x = strtod(c, &end);
    /* strtod found no number here, so one character is skipped and the scan goes on. In "0.1, 200"
       it reads 0.1, steps over the comma, and then strtod passes the blank itself. A result below
       n tells the caller that the line ran short. */
    if (end == c) {
      ++c;
      continue;
    }
    v[k++] = x;
    c = end;
  }
  return k;
}

/* Returns 1 for a usable file and 0 otherwise; p must have room for four values. Once ok is 0 the
   later steps are passed over by short-circuiting, and control still reaches fclose. */
static int read_file(const char* path, struct data* d, double* p, size_t* np) {
  FILE* in = fopen(path, "r");
  if (in == NULL) return 0;
  char line[512];
  double v[4];
  int ok = fgets(line, sizeof line, in) != NULL && numbers(line, v, 1) == 1;
  d->model = ok ? (int)v[0] : 0;
  *np = d->model == 1 ? 2 : 4;
  ok = ok && (d->model == 1 || d->model == 6);
  ok = ok && fgets(line, sizeof line, in) != NULL && numbers(line, p, *np) == *np;
  for (int bounds = 0; ok && bounds < 2; ++bounds) ok = fgets(line, sizeof line, in) != NULL;
  const size_t width = d->model == 1 ? 2 : 3;
  d->n = 0;
  /* The row count is tested before the next line is read, so the columns cannot overflow. A line
     with too few numbers, a blank one for instance, ends the data without being an error. */
  while (ok && d->n < kMaxRows && fgets(line, sizeof line, in) != NULL) {
    if (numbers(line, v, width) != width) break;
    d->x1[d->n] = v[0];
    d->x2[d->n] = width == 3 ? v[1] : 0.0;
    /* The rate is the last column: the second for model 1, the third for model 6. */
    d->y[d->n] = v[width - 1];
    ++d->n;
  }
  fclose(in);
  /* More rows than parameters are required, so that main's degrees of freedom are at least 1 and
     its division by them is defined. */
  return ok && d->n > *np;
}

/* Two-sided 95 % point of Student's t, from a short table and its limit. */
static double t95(size_t dof) {
  static const double t[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                             2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086};
  /* Twelve rows and two parameters leave 10 degrees of freedom, which takes t[9] = 2.228. */
  if (dof >= 1 && dof <= 20) return t[dof - 1];
  return dof <= 60 ? 2.0 : 1.96;
}

int main(int argc, char** argv) {
  /* Static keeps about 24 kB of columns off the stack. */
  static struct data d;
  double p0[kMaxParams];
  size_t np = 0;
  if (argc != 2 || !read_file(argv[1], &d, p0, &np)) {
    fprintf(stderr, "usage: gsl_fit FILE (a model 1 or 6 data file)\n");
    return 2;
  }

  gsl_multifit_nlinear_fdf fdf;
  fdf.f = residuals;
  fdf.df = jacobian;
  fdf.fvv = NULL;
  fdf.n = d.n;
  fdf.p = np;
  fdf.params = &d;
  gsl_multifit_nlinear_parameters fit_params = gsl_multifit_nlinear_default_parameters();
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &fit_params, d.n, np);
  /* The view wraps p0 without copying it, so there is nothing to free. */
  gsl_vector_view start = gsl_vector_view_array(p0, np);
  gsl_multifit_nlinear_init(&start.vector, &fdf, w);
  int info = 0;
  /* At most 200 iterations, with tolerances of 1e-10 on the step and on the gradient. The status
     also decides the exit code at the end. */
  const int status = gsl_multifit_nlinear_driver(200, 1e-10, 1e-10, 0.0, NULL, NULL, &info, w);

  /* The position, residual and Jacobian belong to the workspace and must be used before it is
     freed; covar is allocated separately and has its own free. */
  const gsl_vector* p = gsl_multifit_nlinear_position(w);
  const gsl_vector* r = gsl_multifit_nlinear_residual(w);
  gsl_matrix* J = gsl_multifit_nlinear_jac(w);
  gsl_matrix* covar = gsl_matrix_alloc(np, np);
  /* This is the inverse of J^T J without the residual variance, which is why the standard errors
     below are multiplied by scale. */
  gsl_multifit_nlinear_covar(J, 0.0, covar);
  double ssr = 0.0;
  gsl_blas_ddot(r, r, &ssr);
  const size_t dof = d.n - np;
  const double scale = sqrt(ssr / (double)dof);

  printf("\n %s after %zu iterations\n", status == GSL_SUCCESS ? "Convergence achieved!" : gsl_strerror(status),
         gsl_multifit_nlinear_niter(w));
  printf(" Final parameters, standard errors, and 95%% CL:\n");
  for (size_t k = 0; k < np; ++k) {
    const double v = gsl_vector_get(p, k);
    const double se = scale * sqrt(gsl_matrix_get(covar, k, k));
    printf("   P(%zu) = %12.6E +/- %12.6E  [%12.6E, %12.6E]\n", k + 1, v, se, v - se * t95(dof), v + se * t95(dof));
  }
  printf(" Correlation MATRIX:\n");
  for (size_t i = 0; i < np; ++i) {
    printf("   P(%zu) ", i + 1);
    for (size_t j = 0; j <= i; ++j) {
      /* The residual variance would cancel in this quotient, so the unscaled covariance serves.
         Only the lower triangle is printed, with 1 on its diagonal. */
      const double c = gsl_matrix_get(covar, i, j) /
                       sqrt(gsl_matrix_get(covar, i, i) * gsl_matrix_get(covar, j, j));
      printf("     %10.4E", c);
    }
    printf("\n");
  }

  double mean = 0.0;
  for (size_t i = 0; i < d.n; ++i) mean += d.y[i];
  mean /= (double)d.n;
  double sst = 0.0;
  for (size_t i = 0; i < d.n; ++i) sst += (d.y[i] - mean) * (d.y[i] - mean);
  const double n = (double)d.n, k = (double)np;
  /* The last term is the small-sample correction: for n = 12 and k = 2 it is 3 * 4 / 9, about
     1.33. */
  const double aicc = n * log(ssr / n) + 2.0 * k + (k + 1.0) * (2.0 * k) / (n - k - 1.0);
  printf("\n Statistics:\n   R-squared: %10.6f\n   Standard error: %12.5E\n", 1.0 - ssr / sst, scale);
  printf("   Sum of squares: %12.5E\n   Corrected AIC:  %12.5E\n\n Data comparison:\n", ssr, aicc);
  printf("      X              Y_obs          Y_calc         Residual\n");
  for (size_t i = 0; i < d.n; ++i) {
    /* r holds fitted minus observed, so adding y restores the fitted value; the printed residual
       has the opposite sign to r. */
    const double fitted = d.y[i] + gsl_vector_get(r, i);
    printf("%14.6f %14.6f %14.6f %14.6f\n", d.x1[i], d.y[i], fitted, d.y[i] - fitted);
  }

  gsl_matrix_free(covar);
  gsl_multifit_nlinear_free(w);
  /* Exit code 0 means converged and 1 not converged; 2 was returned above for a bad argument or
     file. */
  return status == GSL_SUCCESS ? 0 : 1;
}
